// Tarvik.exe's own sound (PlaySoundsLocally=1), played from a thread of this layer's own.
//
// PlaySoundW returns at once for an asynchronous sound, except when it cuts off one still
// playing: then it waits until the system's thread of the old sound has ended (10 to 35 ms under
// Wine, and far longer on a loaded machine or with a sound server that does not answer). So the
// monitor tick only leaves its request here and wakes the player thread, which makes the call.
// Requests that come while the thread is in a call collapse to the newest: the sounds in between
// would have been cut off at once anyway. Below full volume the thread also reads the file and
// scales its samples, and plays them from memory.
#include <windows.h>
// After windows.h, which it needs:
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/common/wave_file.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"

namespace {

// What the player is asked to play: a .wav file by its path, or a whole WAVE file in memory.
struct SoundRequest {
    std::wstring path;        // played when `wave` is empty
    std::string wave;         // a RIFF WAVE file's bytes
    int volumePercent = 100;  // below 100, the file's samples are scaled first
};

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        return false;
    }
    char chunk[64 * 1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
    }
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

// Below full volume, the file's bytes with their samples scaled, to be played from memory; a
// file that cannot be read or scaled stays a path, played as it is.
void ApplyVolume(SoundRequest& request) {
    std::string bytes;
    if (request.wave.empty() && request.volumePercent < 100 && ReadWholeFile(request.path, bytes) &&
        ScaleWaveSamples(bytes, request.volumePercent)) {
        request.wave = std::move(bytes);
    }
}

// How long the shut-down waits for the player thread: it may be in a call that waits for the
// system's sound thread.
constexpr DWORD StopWaitMs = 5000;

struct Player {
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;                        // auto-reset: a request waits, or the end
    std::atomic<SoundRequest*> waiting{nullptr};  // the newest request not yet taken
    std::atomic<bool> stopping{false};
};

Player player;

DWORD WINAPI PlayRequests(void*) {
    // The sound playing: PlaySoundW reads a sound in memory while it plays, so its bytes are kept
    // until the next call has cut it off.
    SoundRequest playing;
    for (;;) {
        WaitForSingleObject(player.wake, INFINITE);
        if (player.stopping) {
            break;
        }
        SoundRequest* next = player.waiting.exchange(nullptr);
        if (next == nullptr) {
            continue;  // its request was taken at an earlier wake
        }
        ApplyVolume(*next);
        // A new sound stops the one still playing, never mixed with it nor queued behind it; a
        // missing or unreadable file plays nothing (no default beep instead).
        if (next->wave.empty()) {
            PlaySoundW(next->path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
        } else {
            PlaySoundW(reinterpret_cast<LPCWSTR>(next->wave.data()), nullptr,
                       SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
        }
        playing = std::move(*next);
        delete next;
    }
    PlaySoundW(nullptr, nullptr, 0);  // the sound still playing, which may read `playing`, ends
    return 0;
}

// Hands the request over to the player thread, started first when it is not running. A sound
// that comes while the thread cannot run (it could not be started, or it did not end at a
// shut-down) is not heard.
void Play(SoundRequest request) {
    if (player.stopping) {
        return;
    }
    if (player.thread == nullptr) {
        player.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (player.wake == nullptr) {
            return;
        }
        player.thread = CreateThread(nullptr, 0, PlayRequests, nullptr, 0, nullptr);
        if (player.thread == nullptr) {
            CloseHandle(player.wake);
            player.wake = nullptr;
            return;
        }
    }
    delete player.waiting.exchange(new SoundRequest(std::move(request)));
    SetEvent(player.wake);
}

}  // namespace

void PlaySoundFile(const std::string& path, int volumePercent) {
    Play({.path = NarrowToWide(path), .wave = {}, .volumePercent = volumePercent});
}

void PrepareSoundOutput() {
    // Ten milliseconds of silence, 16-bit mono at 16 kHz, as a .wav file in memory: playing it
    // takes the first sound's start-up (a quarter of a second or more under Wine) out of the way.
    constexpr std::uint32_t Samples = 160;
    constexpr std::uint32_t DataBytes = Samples * 2;
    std::string silence(44 + DataBytes, '\0');
    const auto put = [&silence](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            silence[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    std::memcpy(silence.data(), "RIFF", 4);
    put(4, 36 + DataBytes, 4);
    std::memcpy(silence.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);     // format block size
    put(20, 1, 2);      // PCM
    put(22, 1, 2);      // mono
    put(24, 16000, 4);  // samples per second
    put(28, 32000, 4);  // bytes per second
    put(32, 2, 2);      // bytes per sample
    put(34, 16, 2);     // bits per sample
    std::memcpy(silence.data() + 36, "data", 4);
    put(40, DataBytes, 4);
    Play({.path = {}, .wave = std::move(silence), .volumePercent = 100});
}

bool StopSoundOutput() {
    if (player.thread == nullptr) {
        return true;
    }
    player.stopping = true;
    SetEvent(player.wake);
    if (WaitForSingleObject(player.thread, StopWaitMs) != WAIT_OBJECT_0) {
        return false;  // stuck in the system's sound: it ends with the process
    }
    CloseHandle(player.thread);
    CloseHandle(player.wake);
    player.thread = nullptr;
    player.wake = nullptr;
    delete player.waiting.exchange(nullptr);
    player.stopping = false;
    return true;
}
