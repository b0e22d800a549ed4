#include "platform/linux/sound_player.h"

#include <ao/ao.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/common/wave_file.h"

namespace {

// A sound asked for: the file and the volume to play it at.
struct Request {
    std::string path;
    int volumePercent = 100;
};

// The one player of the program. Only the player's thread touches libao.
struct Player {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> next;  // the sound asked for last, not yet started
    bool stopping = false;
    bool letFinish = false;
    std::thread thread;
    SoundOutput output;
    std::function<void(const std::string&)> onNote;
};

Player player;

// Why libao could not open the output, from the errno it leaves.
std::string OpenError(int error) {
    switch (error) {
        case AO_ENODRIVER:
            return "no such driver";
        case AO_ENOTLIVE:
            return "the driver writes no live output";
        case AO_EBADOPTION:
            return "a bad driver option";
        case AO_EOPENDEVICE:
            return "the audio device cannot be opened";
        case AO_EOPENFILE:
            return "the output file cannot be opened";
        case AO_EBADFORMAT:
            return "the sound's format is not supported";
        default:
            return "the driver failed";
    }
}

// The output open: a PulseAudio stream of the player's own when the driver is libao's "pulse"
// (so that what it queued of a sound can be dropped when a newer one cuts it off, which libao
// cannot do), else a libao device.
struct Output {
    ao_device* device = nullptr;
    pa_simple* pulse = nullptr;

    bool Open() const { return device != nullptr || pulse != nullptr; }
};

// A piece of sound written at once, in milliseconds: the player looks for a newer request
// between pieces.
constexpr unsigned PieceMs = 10;

// What the PulseAudio stream keeps queued, in milliseconds. With 20 ms (libao's default) the
// stream ran dry whenever the player thread was woken a little late, which happens on a busy
// machine (a simulator beside it), and the listener heard a dropout. The server asks for more a
// piece at a time, so that a write waits at most about a piece for room and a newer sound is
// seen within about two pieces; what is queued of the old one is then dropped.
constexpr unsigned QueuedMs = 100;

pa_simple* OpenPulse(const PcmFormat& format, std::string& why) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, format.sampleRate,
                              static_cast<std::uint8_t>(format.channels)};
    pa_buffer_attr queue{};
    queue.maxlength = static_cast<std::uint32_t>(-1);
    queue.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(QueuedMs * 1000, &spec));
    queue.prebuf = static_cast<std::uint32_t>(-1);
    queue.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(PieceMs * 1000, &spec));
    queue.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, program_invocation_short_name, PA_STREAM_PLAYBACK,
                                      nullptr, "callouts", &spec, nullptr, &queue, &error);
    if (stream == nullptr) {
        why = std::string("pulse: ") + pa_strerror(error);
    }
    return stream;
}

Output OpenOutput(const PcmFormat& format, std::string& why) {
    const SoundOutput& output = player.output;
    const int driver =
        output.driver.empty() ? ao_default_driver_id() : ao_driver_id(output.driver.c_str());
    if (driver < 0) {
        why = output.driver.empty() ? "no audio driver found"
                                    : "no libao driver \"" + output.driver + "\"";
        return {};
    }
    ao_sample_format sample{};
    sample.bits = 16;
    sample.rate = static_cast<int>(format.sampleRate);
    sample.channels = format.channels;
    sample.byte_format = AO_FMT_NATIVE;
    const ao_info* info = ao_driver_info(driver);
    const bool toFile = info != nullptr && info->type == AO_TYPE_FILE;
    if (toFile && output.file.empty()) {
        why = "the driver \"" + output.driver + "\" writes a file, and none was named";
        return {};
    }
    if (!toFile && info != nullptr && std::strcmp(info->short_name, "pulse") == 0) {
        return {nullptr, OpenPulse(format, why)};
    }
    errno = 0;
    ao_device* device = toFile ? ao_open_file(driver, output.file.c_str(), 1, &sample, nullptr)
                               : ao_open_live(driver, &sample, nullptr);
    if (device == nullptr) {
        why = std::string(info != nullptr ? info->short_name : "?") + ": " + OpenError(errno);
    }
    return {device, nullptr};
}

// Ends the output: once what it queued has played, or (`drop`) at once.
void CloseOutput(Output& opened, bool drop) {
    if (opened.pulse != nullptr) {
        if (drop) {
            pa_simple_flush(opened.pulse, nullptr);
        } else {
            pa_simple_drain(opened.pulse, nullptr);
        }
        pa_simple_free(opened.pulse);
    }
    if (opened.device != nullptr) {
        ao_close(opened.device);
    }
    opened = {};
}

// True when the sound playing is to stop: a newer one waits, or the player closes now.
bool CutOff() {
    const std::lock_guard lock(player.mutex);
    return player.next.has_value() || (player.stopping && !player.letFinish);
}

// Plays in pieces, so that a newer sound cuts this one off within a piece (and, but through
// PulseAudio, the device's own buffer: there what is queued is dropped).
void Play(const Output& output, const PcmSound& sound) {
    const std::size_t piece =
        std::max<std::size_t>(1, sound.format.sampleRate * PieceMs / 1000) * sound.format.channels;
    for (std::size_t at = 0; at < sound.samples.size(); at += piece) {
        if (CutOff()) {
            if (output.pulse != nullptr) {
                pa_simple_flush(output.pulse, nullptr);
            }
            return;
        }
        const std::size_t count = std::min(piece, sound.samples.size() - at);
        auto* bytes = reinterpret_cast<char*>(const_cast<std::int16_t*>(&sound.samples[at]));
        const bool written =
            output.pulse != nullptr
                ? pa_simple_write(output.pulse, bytes, count * 2, nullptr) == 0
                : ao_play(output.device, bytes, static_cast<std::uint32_t>(count * 2)) != 0;
        if (!written) {
            return;
        }
    }
}

void RunPlayer() {
    ao_initialize();
    Output output;
    PcmFormat opened;
    bool noOutput = false;
    bool dropQueued = false;  // the player closes now, rather than once the sound has played
    for (;;) {
        Request request;
        {
            std::unique_lock lock(player.mutex);
            player.wake.wait(lock, [] { return player.next || player.stopping; });
            if (!player.next || (player.stopping && !player.letFinish)) {
                dropQueued = !player.letFinish;
                break;
            }
            request = std::move(*player.next);
            player.next.reset();
        }
        PcmSound sound;
        std::string why;
        if (noOutput || !ReadPcmWave(request.path, sound, why)) {
            continue;
        }
        if (request.volumePercent < 100) {
            for (std::int16_t& sample : sound.samples) {
                sample = ScaleSample(sample, request.volumePercent);
            }
        }
        if (!output.Open() || !(sound.format == opened)) {
            CloseOutput(output, false);
            output = OpenOutput(sound.format, why);
            opened = sound.format;
            if (!output.Open()) {
                noOutput = true;
                if (player.onNote) {
                    player.onNote("no audio output (" + why + "): nothing is heard");
                }
                continue;
            }
        }
        Play(output, sound);
    }
    CloseOutput(output, dropQueued);
    ao_shutdown();
}

}  // namespace

bool ReadPcmWave(const std::string& path, PcmSound& sound, std::string& why) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "missing";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    WaveChunks chunks;
    if (!FindWaveChunks(bytes, chunks, why)) {
        return false;
    }
    if (PcmSampleBits(bytes, chunks) != 16) {
        why = "not 16-bit PCM";
        return false;
    }
    sound.format = {static_cast<std::uint16_t>(LittleEndian(bytes, chunks.formatAt + 2, 2)),
                    LittleEndian(bytes, chunks.formatAt + 4, 4)};
    if (sound.format.channels == 0 || sound.format.sampleRate == 0) {
        why = "no format";
        return false;
    }
    sound.samples.resize(chunks.dataSize / 2);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        sound.samples[i] = static_cast<std::int16_t>(LittleEndian(bytes, chunks.dataAt + 2 * i, 2));
    }
    return true;
}

bool ParseSoundOutput(const std::string& text, bool& on, SoundOutput& output) {
    const std::size_t colon = text.find(':');
    on = text != "off";
    output = {text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1)};
    return !output.driver.empty();
}

void StartSoundPlayer(const SoundOutput& output, std::function<void(const std::string&)> onNote) {
    if (player.thread.joinable()) {
        return;
    }
    player.next.reset();
    player.stopping = false;
    player.letFinish = false;
    player.output = output;
    player.onNote = std::move(onNote);
    player.thread = std::thread(RunPlayer);
}

void PlaySoundInBackground(const std::string& path, int volumePercent) {
    if (!player.thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(player.mutex);
        player.next = Request{path, volumePercent};
    }
    player.wake.notify_one();
}

void StopSoundPlayer(bool letFinish) {
    if (!player.thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(player.mutex);
        player.stopping = true;
        player.letFinish = letFinish;
    }
    player.wake.notify_one();
    player.thread.join();
}
