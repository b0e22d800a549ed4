/*
 * Walks the chunks of a WAVE file held in memory and scales its PCM samples in place.
 * FindWaveChunks checks the bounds and records offsets; PcmSampleBits indexes by those offsets
 * without checking again, so it must come after a successful search. ScaleWaveSamples keeps that
 * order and changes bytes only once both have accepted the file.
 */
#include "platform/common/wave_file.h"

#include <algorithm>

namespace {

int Scaled(int sample, int volumePercent) {
    const int product = sample * volumePercent;
    // Adding half the divisor away from zero before dividing does the rounding: at 50 percent, -3
    // gives -150, then -200 / 100 = -2.
    return (product + (product >= 0 ? 50 : -50)) / 100;  // division truncates toward zero
}

}  // namespace

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

bool FindWaveChunks(const std::string& bytes, WaveChunks& chunks, std::string& why) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        why = "not a WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = LittleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // Compared by subtraction, so that a huge size cannot overflow; the loop condition keeps
        // body within the file.
        if (size > bytes.size() - body) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            chunks.formatAt = body;
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0 && haveFormat) {
            chunks.dataAt = body;
            chunks.dataSize = size;
            return true;
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    why = haveFormat ? "no sound data" : "no format";
    return false;
}

unsigned PcmSampleBits(const std::string& bytes, const WaveChunks& chunks) {
    const std::size_t format = chunks.formatAt;
    const std::uint32_t size = LittleEndian(bytes, format - 4, 4);
    const std::uint32_t tag = LittleEndian(bytes, format, 2);
    // 0xFFFE marks the extensible format, whose sub-format at offset 24 is read only when the
    // chunk holds the full 40 bytes.
    const bool pcm =
        tag == 1 || (tag == 0xFFFE && size >= 40 && LittleEndian(bytes, format + 24, 2) == 1);
    return pcm ? LittleEndian(bytes, format + 14, 2) : 0;
}

std::int16_t ScaleSample(std::int16_t sample, int volumePercent) {
    return static_cast<std::int16_t>(Scaled(sample, std::clamp(volumePercent, 0, 100)));
}

bool ScaleWaveSamples(std::string& bytes, int volumePercent) {
    WaveChunks chunks;
    std::string why;
    if (!FindWaveChunks(bytes, chunks, why)) {
        return false;
    }
    const unsigned bits = PcmSampleBits(bytes, chunks);
    if (bits != 8 && bits != 16) {
        return false;
    }
    // Tested after the format, so an unsupported file gives false even at full volume.
    if (volumePercent >= 100) {
        return true;
    }
    const std::size_t end = chunks.dataAt + chunks.dataSize;
    if (bits == 8) {
        for (std::size_t at = chunks.dataAt; at < end; ++at) {
            // Silence is 128, so the distance from it is scaled: at 50 percent, 28 is -100, then
            // -50, stored as 78.
            const int centred = static_cast<unsigned char>(bytes[at]) - 128;
            bytes[at] = static_cast<char>(128 + Scaled(centred, std::max(volumePercent, 0)));
        }
        return true;
    }
    // An odd byte left at the end is no whole sample and stays as it is.
    for (std::size_t at = chunks.dataAt; at + 1 < end; at += 2) {
        const auto sample = static_cast<std::int16_t>(LittleEndian(bytes, at, 2));
        const auto scaled = static_cast<std::uint16_t>(ScaleSample(sample, volumePercent));
        bytes[at] = static_cast<char>(scaled & 0xFF);
        bytes[at + 1] = static_cast<char>(scaled >> 8);
    }
    return true;
}
