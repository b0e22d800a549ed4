/*
 * Adds the sounds up in one buffer of 32-bit samples, then writes that buffer clipped to 16 bits
 * behind a WAVE header. The first sound that can be read sets the format that the later ones must
 * match and that the header states.
 */
#include "tools/sim/wav_timeline.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>

#include "platform/linux/sound_player.h"

namespace {

void PutLittle(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

bool WriteWavTimeline(const std::vector<HeardSound>& sounds, const std::string& out,
                      std::vector<std::string>& notes) {
    PcmFormat format;
    std::vector<std::int32_t> mix;
    for (const HeardSound& heard : sounds) {
        PcmSound sound;
        std::string why;
        if (!ReadPcmWave(heard.path, sound, why)) {
            notes.push_back(heard.path + ": " + why);
            continue;
        }
        // Zero channels marks that no sound has been taken yet.
        if (format.channels == 0) {
            format = sound.format;
        } else if (!(sound.format == format)) {
            notes.push_back(heard.path + ": another sample format than the first sound's");
            continue;
        }
        // Cut to a whole frame before the channels are multiplied in, so that left and right do
        // not swap: 1.5 s at 44100 Hz stereo is frame 66150, sample 132300. Times below zero count
        // as zero.
        const auto frame =
            static_cast<std::size_t>(std::max(0.0, heard.seconds) * format.sampleRate);
        const std::size_t start = frame * format.channels;
        mix.resize(std::max(mix.size(), start + sound.samples.size()), 0);
        for (std::size_t i = 0; i < sound.samples.size(); ++i) {
            mix[start + i] += sound.samples[i];
        }
    }
    if (format.channels == 0) {
        return false;
    }
    // The RIFF size field has 32 bits and must hold 36 header bytes plus two per sample.
    if (mix.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / 2) {
        notes.push_back("the timeline is too long for one WAVE file");
        return false;
    }
    std::string data;
    data.reserve(mix.size() * 2);
    for (const std::int32_t sample : mix) {
        // Overlaps may pass 16 bits in the mix: 30000 + 10000 is held as 40000 and written as
        // 32767.
        const std::int32_t clipped =
            std::clamp<std::int32_t>(sample, std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max());
        PutLittle(data, static_cast<std::uint16_t>(clipped), 2);
    }
    std::string header = "RIFF";
    PutLittle(header, static_cast<std::uint32_t>(36 + data.size()), 4);
    header += "WAVEfmt ";
    PutLittle(header, 16, 4);
    PutLittle(header, 1, 2);  // PCM
    PutLittle(header, format.channels, 2);
    PutLittle(header, format.sampleRate, 4);
    PutLittle(header, format.sampleRate * format.channels * 2, 4);
    PutLittle(header, format.channels * 2u, 2);
    PutLittle(header, 16, 2);
    header += "data";
    PutLittle(header, static_cast<std::uint32_t>(data.size()), 4);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << header << data;
    // Flushed so that a failed write shows in the result.
    return static_cast<bool>(file.flush());
}
