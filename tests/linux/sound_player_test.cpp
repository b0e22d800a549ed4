// The sound player against libao's outputs that need no sound card: the "wav" driver writes what
// is played to a file, the "null" driver discards it. Also what happens with no output at all.
#include "platform/linux/sound_player.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
