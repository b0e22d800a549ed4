#include "tools/sim/wav_timeline.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

struct PcmFormat {
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;

    bool operator==(const PcmFormat&) const = default;
};

struct Sound {
    PcmFormat format;
    std::vector<std::int16_t> samples;  // interleaved
};

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void PutLittle(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A 16-bit PCM WAVE file; false with `why` for anything else.
bool ReadSound(const std::string& path, Sound& sound, std::string& why) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "missing";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        why = "not a WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = Little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        if (id == "fmt " && size >= 16) {
            if (Little(bytes, body, 2) != 1 || Little(bytes, body + 14, 2) != 16) {
                why = "not 16-bit PCM";
                return false;
            }
            sound.format = {static_cast<std::uint16_t>(Little(bytes, body + 2, 2)),
                            Little(bytes, body + 4, 4)};
            haveFormat = sound.format.channels > 0 && sound.format.sampleRate > 0;
        } else if (id == "data" && haveFormat) {
            sound.samples.resize(size / 2);
            for (std::size_t i = 0; i < sound.samples.size(); ++i) {
                sound.samples[i] = static_cast<std::int16_t>(Little(bytes, body + 2 * i, 2));
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    why = haveFormat ? "no sound data" : "no PCM format";
    return false;
}

}  // namespace

bool WriteWavTimeline(const std::vector<HeardSound>& sounds, const std::string& out,
                      std::vector<std::string>& notes) {
    PcmFormat format;
    std::vector<std::int32_t> mix;
    for (const HeardSound& heard : sounds) {
        Sound sound;
        std::string why;
        if (!ReadSound(heard.path, sound, why)) {
            notes.push_back(heard.path + ": " + why);
            continue;
        }
        if (format.channels == 0) {
            format = sound.format;
        } else if (!(sound.format == format)) {
            notes.push_back(heard.path + ": another sample format than the first sound's");
            continue;
        }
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
    if (mix.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / 2) {
        notes.push_back("the timeline is too long for one WAVE file");
        return false;
    }
    std::string data;
    data.reserve(mix.size() * 2);
    for (const std::int32_t sample : mix) {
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
    return static_cast<bool>(file.flush());
}
