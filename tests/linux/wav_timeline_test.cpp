// The WAV timeline of tarvik-sim: sounds placed at their flight time, overlaps mixed and clipped,
// files that cannot be used left out and named.
#include "tools/sim/wav_timeline.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/linux/test_wav.h"

namespace fs = std::filesystem;

namespace {

// A 16-bit PCM file of `count` frames, every sample `value`.
void WriteWav(const fs::path& path, std::uint16_t channels, std::uint32_t rate, std::size_t count,
              std::int16_t value) {
    WriteTestWav(path, channels, rate, std::vector<std::int16_t>(count * channels, value));
}

std::vector<std::int16_t> Samples(const std::string& bytes) {
    std::vector<std::int16_t> samples;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        samples.push_back(
            static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    return samples;
}

TEST(WavTimeline, PlacesMixesAndLeavesOutWhatItCannotUse) {
    char scratch[] = "/tmp/tarvik-wav-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const fs::path dir = scratch;
    WriteWav(dir / "Approaching.wav", 1, 8000, 800, 1000);
    WriteWav(dir / "26.wav", 1, 8000, 400, 32000);
    WriteWav(dir / "Right.wav", 2, 8000, 400, 5);  // stereo: not the first sound's format
    std::ofstream(dir / "Flaps.wav") << "not a sound";

    std::vector<std::string> notes;
    const fs::path out = dir / "heard.wav";
    ASSERT_TRUE(WriteWavTimeline({{0.5, (dir / "Approaching.wav").string()},
                                  {0.55, (dir / "26.wav").string()},
                                  {1.0, (dir / "Right.wav").string()},
                                  {1.5, (dir / "Flaps.wav").string()},
                                  {2.0, (dir / "On Runway.wav").string()}},
                                 out.string(), notes));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("Right.wav: another sample format"), std::string::npos);
    EXPECT_NE(notes[1].find("Flaps.wav: not a WAVE file"), std::string::npos);
    EXPECT_NE(notes[2].find("On Runway.wav: missing"), std::string::npos);

    std::ifstream file(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    const std::vector<std::int16_t> samples = Samples(bytes);
    ASSERT_EQ(samples.size(), 4800u);  // to the end of the last sound: 0.55 s and 400 frames
    EXPECT_EQ(samples[3999], 0);
    EXPECT_EQ(samples[4000], 1000);  // "Approaching" from 0.5 s
    EXPECT_EQ(samples[4399], 1000);
    EXPECT_EQ(samples[4400], 32767);  // "26" over it from 0.55 s, clipped
    EXPECT_EQ(samples[4799], 32767);
    fs::remove_all(dir);
}

TEST(WavTimeline, NoFileWithoutAnySoundToUse) {
    std::vector<std::string> notes;
    EXPECT_FALSE(
        WriteWavTimeline({{1.0, "/nonexistent/Approaching.wav"}}, "/tmp/never.wav", notes));
    EXPECT_FALSE(fs::exists("/tmp/never.wav"));
    EXPECT_EQ(notes.size(), 1u);
}

}  // namespace
