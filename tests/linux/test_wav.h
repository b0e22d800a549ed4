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

// A 16-bit PCM RIFF WAVE file of the given interleaved samples.
inline void WriteTestWav(const std::filesystem::path& path, std::uint16_t channels,
                         std::uint32_t rate, const std::vector<std::int16_t>& samples) {
    std::string data;
    for (const std::int16_t sample : samples) {
        PutLittle(data, static_cast<std::uint16_t>(sample), 2);
    }
    std::string bytes = "RIFF";
    PutLittle(bytes, static_cast<std::uint32_t>(36 + data.size()), 4);
    bytes += "WAVEfmt ";
    PutLittle(bytes, 16, 4);
    PutLittle(bytes, 1, 2);  // PCM
    PutLittle(bytes, channels, 2);
    PutLittle(bytes, rate, 4);
    PutLittle(bytes, rate * channels * 2, 4);
    PutLittle(bytes, channels * 2u, 2);
    PutLittle(bytes, 16, 2);
    bytes += "data";
    PutLittle(bytes, static_cast<std::uint32_t>(data.size()), 4);
    std::ofstream(path, std::ios::binary) << bytes << data;
}
