// The parts of a RIFF WAVE file that every player of the program needs: where its format and its
// samples are, and the volume applied to those samples. Shared by the Linux player and the Win32
// layer, so that a volume sounds the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WaveChunks {
    std::size_t formatAt = 0;  // the body of the "fmt " chunk (at least 16 bytes)
    std::size_t dataAt = 0;    // the body of the first "data" chunk after it
    std::size_t dataSize = 0;
};

// The little-endian number of `width` bytes at `at`; the caller checks that they are there.
std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int width);

// Finds the format and the sound data in a WAVE file's bytes. False with `why` ("not a WAVE
// file", "a chunk runs past the end of the file", "no format", "no sound data") otherwise.
bool FindWaveChunks(const std::string& bytes, WaveChunks& chunks, std::string& why);

// The bits of one sample when the format is PCM (plainly, or as the extensible format's
// sub-format, as libao writes it); 0 for any other format.
unsigned PcmSampleBits(const std::string& bytes, const WaveChunks& chunks);

// A 16-bit sample at `volumePercent` (0 to 100) of its level: sample x volume / 100, rounded to
// the nearest whole number, halves away from zero.
std::int16_t ScaleSample(std::int16_t sample, int volumePercent);

// Applies the volume to every sample of a WAVE file's bytes: 16-bit PCM (signed) and 8-bit PCM
// (unsigned around 128) the way ScaleSample does. Below 0 counts as 0. At 100 and above the
// bytes are left as they are. False, with the bytes unchanged, for a file that is not 8-bit or
// 16-bit PCM.
bool ScaleWaveSamples(std::string& bytes, int volumePercent);
