// Sound files for the tests of the Linux sound code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void PutLittle(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The bytes of a RIFF WAVE file: a format chunk (`tag` 1 is PCM) and the sound data as given.
inline std::string TestWavBytes(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                std::uint16_t bits, const std::string& data) {
    const std::uint32_t frameBytes = channels * (bits / 8u);
    std::string bytes = "RIFF";
    PutLittle(bytes, static_cast<std::uint32_t>(36 + data.size()), 4);
    bytes += "WAVEfmt ";
    PutLittle(bytes, 16, 4);
    PutLittle(bytes, tag, 2);
    PutLittle(bytes, channels, 2);
    PutLittle(bytes, rate, 4);
    PutLittle(bytes, rate * frameBytes, 4);
    PutLittle(bytes, frameBytes, 2);
    PutLittle(bytes, bits, 2);
    bytes += "data";
    PutLittle(bytes, static_cast<std::uint32_t>(data.size()), 4);
    return bytes + data;
}

// The sound data of 16-bit samples.
inline std::string SampleBytes(const std::vector<std::int16_t>& samples) {
    std::string data;
    for (const std::int16_t sample : samples) {
        PutLittle(data, static_cast<std::uint16_t>(sample), 2);
    }
    return data;
}

// A 16-bit PCM RIFF WAVE file of the given interleaved samples.
inline void WriteTestWav(const std::filesystem::path& path, std::uint16_t channels,
                         std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    std::ofstream(path, std::ios::binary)
        << TestWavBytes(1, channels, rate, 16, SampleBytes(samples));
}
