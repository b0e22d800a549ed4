// The sound player against libao's outputs that need no sound card: the "wav" driver writes what
// is played to a file, the "null" driver discards it. Also what happens with no output at all.
#include "platform/linux/sound_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/wave_file.h"
#include "tests/linux/test_wav.h"

namespace fs = std::filesystem;

namespace {

// A mono file of 8000 frames a second whose samples count up from `first`.
std::vector<std::int16_t> WriteWav(const fs::path& path, std::size_t count, std::int16_t first) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < count; ++i) {
        samples.push_back(static_cast<std::int16_t>(first + static_cast<std::int16_t>(i)));
    }
    WriteTestWav(path, 1, 8000, samples);
    return samples;
}

class SoundPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        char scratch[] = "/tmp/tarvik-sound-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
    }

    void TearDown() override {
        StopSoundPlayer(false);
        fs::remove_all(dir);
    }

    void Start(const SoundOutput& output) {
        StartSoundPlayer(output, [this](const std::string& note) { notes.push_back(note); });
    }

    // What the "wav" driver wrote.
    PcmSound Written() const {
        PcmSound sound;
        std::string why;
        EXPECT_TRUE(ReadPcmWave((dir / "out.wav").string(), sound, why)) << why;
        return sound;
    }

    fs::path dir;
    std::vector<std::string> notes;  // only read once the player has stopped
};

TEST_F(SoundPlayer, WritesTheSoundWholeThroughTheFileDriver) {
    const auto samples = WriteWav(dir / "Approaching.wav", 4000, -2000);
    Start({"wav", (dir / "out.wav").string()});
    PlaySoundInBackground((dir / "Approaching.wav").string());
    StopSoundPlayer(true);

    const PcmSound written = Written();
    EXPECT_EQ(written.format, (PcmFormat{1, 8000}));
    EXPECT_EQ(written.samples, samples);
    EXPECT_TRUE(notes.empty());
}

// Below 100 the volume scales every sample the player writes: x volume / 100, rounded to the
// nearest, halves away from zero.
TEST_F(SoundPlayer, WritesTheSamplesAtTheVolumeAskedFor) {
    const std::vector<std::int16_t> samples = {-32768, -101, -50, -3, -1, 0, 1, 3, 50, 101, 32767};
    WriteTestWav(dir / "Flaps.wav", 1, 8000, samples);
    const struct {
        int volume;
        std::vector<std::int16_t> written;
    } cases[] = {
        {100, samples},
        {50, {-16384, -51, -25, -2, -1, 0, 1, 2, 25, 51, 16384}},
        {1, {-328, -1, -1, 0, 0, 0, 0, 0, 1, 1, 328}},
        {0, std::vector<std::int16_t>(samples.size(), 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        Start({"wav", (dir / "out.wav").string()});
        PlaySoundInBackground((dir / "Flaps.wav").string(), c.volume);
        StopSoundPlayer(true);
        const PcmSound written = Written();
        EXPECT_EQ(written.format, (PcmFormat{1, 8000}));
        EXPECT_EQ(written.samples, c.written);
        fs::remove(dir / "out.wav");
    }
}

// The same volume on a WAVE file's bytes, as the Windows layer hands them to the system: 16-bit
// samples as above, 8-bit ones around their middle 128; other formats are left alone.
TEST(WaveVolume, ScalesPcmSamplesInTheFileBytes) {
    const std::string eightBit =
        TestWavBytes(1, 1, 8000, 8, std::string("\x00\x01\x7F\x80\x81\xFF", 6));
    const std::string sixteenBit =
        TestWavBytes(1, 1, 8000, 16, SampleBytes({-32768, -3, 3, 32767}));
    const std::string floats = TestWavBytes(3, 1, 8000, 32, std::string(8, '\x40'));
    const struct {
        const char* name;
        std::string bytes;
        int volume;
        bool scaled;
        std::string expected;
    } cases[] = {
        {"8-bit at 50", eightBit, 50, true,
         TestWavBytes(1, 1, 8000, 8, std::string("\x40\x40\x7F\x80\x81\xC0", 6))},
        {"8-bit at 0", eightBit, 0, true, TestWavBytes(1, 1, 8000, 8, std::string(6, '\x80'))},
        {"16-bit at 50", sixteenBit, 50, true,
         TestWavBytes(1, 1, 8000, 16, SampleBytes({-16384, -2, 2, 16384}))},
        {"16-bit at 100", sixteenBit, 100, true, sixteenBit},
        {"float samples", floats, 50, false, floats},
        {"not a WAVE file", "RIFX and more", 50, false, "RIFX and more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        EXPECT_EQ(ScaleWaveSamples(bytes, c.volume), c.scaled);
        EXPECT_EQ(bytes, c.expected);
    }
}

// Asked for in quick succession, only the newest sound is sure to play whole: the one playing
// and any one waiting give way to it.
TEST_F(SoundPlayer, NewestSoundWins) {
    const auto longOne = WriteWav(dir / "Long.wav", 16000, 0);
    const auto last = WriteWav(dir / "Flaps.wav", 1000, 5000);
    Start({"wav", (dir / "out.wav").string()});
    PlaySoundInBackground((dir / "Long.wav").string());
    PlaySoundInBackground((dir / "Long.wav").string());
    PlaySoundInBackground((dir / "Flaps.wav").string());
    StopSoundPlayer(true);

    const PcmSound written = Written();
    ASSERT_GE(written.samples.size(), last.size());
    EXPECT_LE(written.samples.size(), 2 * longOne.size() + last.size());
    EXPECT_TRUE(std::equal(last.begin(), last.end(), written.samples.end() - 1000));
}

TEST_F(SoundPlayer, NullDriverTakesTheSoundsQuietly) {
    WriteWav(dir / "Long.wav", 16000, 0);
    Start({"null", ""});
    PlaySoundInBackground((dir / "Long.wav").string());
    PlaySoundInBackground((dir / "Long.wav").string());
    StopSoundPlayer(false);
    EXPECT_TRUE(notes.empty());
}

TEST_F(SoundPlayer, UnreadableFilesAreNotHeardAndBreakNothing) {
    std::ofstream(dir / "Flaps.wav") << "not a sound";
    const auto good = WriteWav(dir / "Left.wav", 500, 7);
    Start({"wav", (dir / "out.wav").string()});
    PlaySoundInBackground((dir / "Flaps.wav").string());
    StopSoundPlayer(true);
    EXPECT_FALSE(fs::exists(dir / "out.wav"));  // nothing to play: the output is never opened

    Start({"wav", (dir / "out.wav").string()});
    PlaySoundInBackground((dir / "missing.wav").string());
    PlaySoundInBackground((dir / "Left.wav").string());
    StopSoundPlayer(true);
    EXPECT_EQ(Written().samples, good);
    EXPECT_TRUE(notes.empty());
}

// No output to open: told once, then every sound is quietly not heard.
TEST_F(SoundPlayer, WithoutAnOutputSaysSoOnceAndPlaysNothing) {
    WriteWav(dir / "Left.wav", 500, 7);
    const struct {
        SoundOutput output;
        const char* says;
    } cases[] = {
        {{"wav", (dir / "no-such-folder" / "out.wav").string()},
         "no audio output (wav: the output file cannot be opened): nothing is heard"},
        {{"wav", ""}, "no audio output (the driver \"wav\" writes a file, and none was named)"},
        {{"no-such-driver", ""}, "no audio output (no libao driver \"no-such-driver\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        notes.clear();
        Start(c.output);
        for (int i = 0; i < 3; ++i) {
            PlaySoundInBackground((dir / "Left.wav").string());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        StopSoundPlayer(true);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind(c.says, 0), 0u) << notes[0];
    }
}

// A live output that cannot be opened (ALSA on a machine without a sound card) is told once at
// the start, before any sound is asked for, and ALSA's own lines stay off standard error.
TEST_F(SoundPlayer, AMissingLiveOutputIsToldAtTheStartWithoutTheLibrarysLines) {
    const fs::path errors = dir / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    Start({"alsa", ""});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopSoundPlayer(false);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (notes.empty()) {
        GTEST_SKIP() << "ALSA opens a sound card on this machine";
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "no audio output (alsa: the audio device cannot be opened): nothing is heard");
    std::ifstream text(errors);
    const std::string written((std::istreambuf_iterator<char>(text)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "");
}

}  // namespace
