// Sound on Linux: 16-bit PCM WAVE files, and one player that sends them to an audio output
// through libao on a thread of its own, so that whoever asks for a sound never waits for the
// sound device. Used by tarvik's Linux layer (the callouts it plays itself) and by tarvik-sim
// (what the pilot hears).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PcmFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;

    bool operator==(const PcmFormat&) const = default;
};

struct PcmSound {
    PcmFormat format;
    std::vector<std::int16_t> samples;  // interleaved
};

// Reads a 16-bit PCM RIFF WAVE file. False with `why` ("missing", "not a WAVE file", "not 16-bit
// PCM", ...) for anything else.
bool ReadPcmWave(const std::string& path, PcmSound& sound, std::string& why);

// Where the player's sound goes.
struct SoundOutput {
    std::string driver;  // a libao driver ("pulse", "alsa", "null", "wav", ...); empty: the
                         // system's default live output
    std::string file;    // the file a file-writing driver ("wav", "au", "raw") writes
};

// Reads a choice of output as the tools' --audio option takes it: "off" (then `on` is false), a
// libao driver by name, or a file-writing driver and its file as DRIVER:FILE. False when the
// text names no driver.
bool ParseSoundOutput(const std::string& text, bool& on, SoundOutput& output);

// Starts the player thread unless it runs. A live output is opened at once, in the format of the
// voice pack's callouts, a file output when the first sound comes; either again when a sound's
// format differs. When it cannot be opened, `onNote` (if any) is told why once, on the player's
// thread (for a live output at the start), and nothing is heard from then on. The sound library's
// own messages (ALSA's) are kept off standard error.
void StartSoundPlayer(const SoundOutput& output, std::function<void(const std::string&)> onNote);

// Plays the WAVE file at `path` and returns at once; the sound still playing is cut off. A file
// that cannot be read is not heard. Below 100, `volumePercent` (0 to 100) scales every sample
// (ScaleSample, platform/common/wave_file.h). Does nothing while the player is not running.
void PlaySoundInBackground(const std::string& path, int volumePercent = 100);

// Ends the player thread and closes the output (a file driver's file is then complete): with
// `letFinish` once the sound playing and the one waiting have played, else at once.
void StopSoundPlayer(bool letFinish);
