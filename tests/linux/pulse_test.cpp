// The callouts as a desktop user hears them: through a PulseAudio server (a daemon of the test's
// own, with null sinks in a private runtime folder and home). tarvik (PlaySoundsLocally=1,
// libao's "pulse" driver chosen by a .libao in the test's home) and tarvik-sim (--audio pulse)
// each play into a sink of their own while a landing is flown in real time; each sink's monitor
// is recorded and every callout is looked for in it by correlation with its .wav file.
// Skipped only when pulseaudio is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/sound_player.h"
#include "tests/linux/pulse_session.h"
#include "tests/linux/test_wav.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string LandingFlight = TEST_DATA "/eddm-landing.csv";
constexpr unsigned Rate = 16000;  // the voice pack's: nothing is resampled on the way

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool PulseInstalled() {
    return std::system("command -v pulseaudio >/dev/null 2>&1 && test -x /usr/bin/parec") == 0;
}

class HeardThroughPulseAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PulseInstalled()) {
            GTEST_SKIP() << "pulseaudio (and parec) are not installed: nothing to hear the "
                            "callouts through; scripts/install-deps.sh installs them";
        }
        char scratch[] = "/tmp/tarvik-pulse-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        root = scratch;
        program = root / "program";
        fs::create_directory(program);
        fs::copy_file(TARVIK_BIN, program / "tarvik");
        fs::copy_file(DEMO_DIR "/r4.csv", program / "r4.csv");
        for (const auto& entry : fs::directory_iterator(VOICE_DIR)) {
            if (entry.path().extension() == ".wav") {
                fs::copy_file(entry.path(), program / entry.path().filename());
            }
        }
    }

    // The daemon, with these sinks, each recorded from now on.
    void StartServer(const std::vector<std::string>& sinks) {
        std::string why;
        ASSERT_TRUE(StartPulseSession(session, root, sinks, Rate, why)) << why;
        for (const std::string& sink : sinks) {
            recordings.push_back(std::make_unique<MonitorRecording>());
            ASSERT_TRUE(StartRecording(session, *recordings.back(), sink, Rate, why)) << why;
        }
        ASSERT_TRUE(SettleSinks(session, why)) << why;
    }

    // Stopped at the end of every test, also a failed one: nothing of it keeps running.
    void TearDown() override {
        for (Child* child : {&sim, &tarvik, &demo}) {
            child->Stop();
        }
        StopPulseSession(session);
        // A failed test leaves what each sink played, for a listen or a look.
        if (HasFailure()) {
            const fs::path kept = fs::path(BUILD_DIR) / "pulse-test-failed";
            fs::create_directories(kept);
            for (const auto& recording : recordings) {
                const fs::path wav = kept / (recording->sink + ".wav");
                WriteTestWav(wav, 1, Rate, recording->samples);
                std::printf(
                    "what the sink \"%s\" played is in %s (its first sample played at "
                    "%.6f s)\n",
                    recording->sink.c_str(), wav.c_str(), recording->TimeOf(0));
            }
        }
        if (!root.empty()) {
            fs::remove_all(root);
        }
    }

    std::map<std::string, std::string> Env(const std::string& sink) const {
        auto env = PulseClientEnv(session);
        env["PULSE_SINK"] = sink;
        return env;
    }

    fs::path root;
    fs::path program;
    PulseSession session;
    std::vector<std::unique_ptr<MonitorRecording>> recordings;
    Child sim;
    Child tarvik;
    Child demo;
};

// True when `recording` is silent (below -54 dBFS) from `from` for `length` samples.
bool Silent(const MonitorRecording& recording, long from, long length) {
    for (long at = std::max(from, 0L);
         at < std::min(from + length, static_cast<long>(recording.samples.size())); ++at) {
        if (std::abs(recording.samples[static_cast<std::size_t>(at)]) >= 64) {
            return false;
        }
    }
    return true;
}

// Checks that `callouts` are heard in `recording` as a listener should hear them: each whole
// from where it starts, unless the next one starts first, which then cuts it off (the rest of
// it is never heard, neither under the next one nor after it), and nothing else in between.
// Each is compared in blocks of 40 ms, each found at most 40 ms after where the one before it
// ended. A block that does not fit is looked at in pieces of 10 ms, each of which must fit or
// be silent: a player thread woken too late on a busy machine lets the sound server run dry
// for a moment (a dropout, which a listener hears as a click), but never plays another sound.
void ExpectHeardWholeOrCut(const std::vector<CalloutHeard>& callouts,
                           const MonitorRecording& recording) {
    const long block = Rate / 25;
    const long piece = Rate / 100;
    int dropouts = 0;
    long silentFrom = 0;  // the recording is silent from here to the next callout
    for (std::size_t i = 0; i < callouts.size(); ++i) {
        const CalloutHeard& heard = callouts[i];
        SCOPED_TRACE(heard.name + " at tick " + std::to_string(heard.tick));
        const long next = i + 1 < callouts.size() ? callouts[i + 1].fit.at
                                                  : static_cast<long>(recording.samples.size());
        // Before it: silence (the first 10 ms of a sound that starts from silence may be lost
        // to the sink's rewind).
        for (long at = silentFrom; at < heard.fit.at - 2 * piece; at += piece) {
            ASSERT_TRUE(Silent(recording, at, piece))
                << "a sound at " << recording.TimeOf(static_cast<std::size_t>(at))
                << " s between two callouts";
        }
        long shift = 0;  // the gaps found so far
        long offset = piece;
        const auto fits = [&](long length) {
            const long at = heard.fit.at + shift;
            const Fit fit =
                FindSound(recording.samples, heard.sound, static_cast<std::size_t>(offset),
                          static_cast<std::size_t>(length), at - Rate / 500, at + Rate / 25);
            if (fit.score >= 0.9) {
                shift = fit.at - heard.fit.at;
            }
            return fit.score >= 0.9;
        };
        for (;;) {
            const long end = std::min(static_cast<long>(heard.sound.size()),
                                      next - heard.fit.at - shift);  // cut off by the next one
            const long length = std::min(block, end - offset);
            if (length < piece) {
                break;
            }
            if (fits(length)) {
                offset += length;
                continue;
            }
            for (const long stop = offset + length; offset < stop; offset += piece) {
                if (offset + piece <= stop && !fits(piece)) {
                    ASSERT_TRUE(Silent(recording, heard.fit.at + shift + offset, piece))
                        << "the sound at " << offset * 1000 / Rate
                        << " ms of the callout is not heard as it is";
                    ++dropouts;
                }
            }
        }
        silentFrom = heard.fit.at + shift + offset + piece;
    }
    if (dropouts > 0) {
        std::printf("note: %d dropouts of 10 ms (a busy machine)\n", dropouts);
    }
}

TEST_F(HeardThroughPulseAudio, EveryCalloutInOrderAtItsFlightTimeOnBothPlayers) {
    StartServer({"tarvik", "sim"});
    std::ofstream(session.home / ".libao") << "default_driver=pulse\n";
    std::ofstream(program / "Tarvik.ini") << "[TARV]\nPlaySoundsLocally=1\n";

    // What the pilot is to hear up to tick 85: the approach, where "Unstable" (0.70 s) is
    // cut off after 0.4 s by "Too High".
    const std::string until = "85";
    ASSERT_EQ(std::system((std::string(REPLAY_BIN) + " --dir " + program.string() + " --until " +
                           until + " " + LandingFlight + " > " + (root / "replay.out").string())
                              .c_str()),
              0);
    std::vector<std::pair<unsigned, std::string>> expected;
    const std::regex callout(R"(^([0-9]+) callout [0-9]+ (.*)$)");
    std::istringstream replay(ReadText(root / "replay.out"));
    std::smatch match;
    for (std::string line; std::getline(replay, line);) {
        if (std::regex_match(line, match, callout)) {
            expected.emplace_back(static_cast<unsigned>(std::stoul(match[1])), match[2]);
        }
    }
    ASSERT_EQ(expected.size(), 7u) << ReadText(root / "replay.out");

    int simOut = -1;
    sim = StartChild({SIM_BIN, "--audio", "pulse", "--until", until, LandingFlight}, Env("sim"), "",
                     (root / "sim.err").string(), &simOut);
    TimedLines said;
    said.Start(simOut);
    for (int i = 0; i < 500 && !fs::exists(session.runtime / "tarvik-FS98MAIN.socket"); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    tarvik = StartChild({(program / "tarvik").string()}, Env("tarvik"), "",
                        (root / "tarvik.err").string());
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    said.Join();
    std::this_thread::sleep_for(1500ms);  // the last callout's sound
    ASSERT_TRUE(tarvik.Running()) << ReadText(root / "tarvik.err");
    tarvik.Stop();
    StopPulseSession(session);
    EXPECT_EQ(ReadText(root / "tarvik.err"), "");
    EXPECT_EQ(ReadText(root / "sim.err").find("no audio output"), std::string::npos)
        << ReadText(root / "sim.err");

    // Said as the replay says, each within a tick of it, at its flight time: a tick is 200 ms.
    const std::vector<CalloutHeard> arrived = CalloutsArrived(said.Copy(), VOICE_DIR);
    ASSERT_EQ(arrived.size(), expected.size());
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(arrived[i].name, expected[i].second);
        EXPECT_NEAR(arrived[i].tick, expected[i].first, 1);
        EXPECT_NEAR(arrived[i].arrival - arrived[0].arrival,
                    0.2 * (expected[i].first - expected[0].first), 0.2);
        ASSERT_FALSE(arrived[i].sound.empty());
    }

    // Heard in each sink at its flight time: each callout starts from 50 ms before its request
    // reached tarvik-sim (the two clocks, the moment a line is read and the sink's own pace, agree
    // to about 10 ms; tarvik plays it just before it sends the request) to 300 ms after it: within
    // the 200 ms tick it was said in, allowing for the up to 100 ms of an earlier sound still
    // queued when it cuts that one off. (How soon it really is: bench/linux.)
    for (std::size_t sink = 0; sink < recordings.size(); ++sink) {
        SCOPED_TRACE(sink == 0 ? "played by tarvik" : "played by tarvik-sim");
        std::vector<CalloutHeard> heard = arrived;
        FindCallouts(heard, *recordings[sink], 0.05, 0.3);
        int cuts = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE(heard[i].name);
            std::vector<CalloutHeard> wide{heard[i]};  // for the message
            FindCallouts(wide, *recordings[sink], 0.05, 3);
            ASSERT_GE(heard[i].fit.score, 0.9)
                << "not heard from 50 ms before its request to 300 ms after; the best fit up to "
                   "3 s after it: "
                << wide[0].fit.score << " at " << wide[0].onset - wide[0].arrival << " s";
            if (i > 0) {
                ASSERT_GT(heard[i].fit.at, heard[i - 1].fit.at) << "heard out of order";
                // Asked for while the one before still plays: that one is cut off, not finished
                // first.
                const double before = static_cast<double>(heard[i - 1].sound.size()) / Rate;
                const bool due = heard[i].arrival - heard[i - 1].arrival < before - 0.1;
                ASSERT_EQ(heard[i].onset - heard[i - 1].onset < before - 0.05, due)
                    << "started " << heard[i].onset - heard[i - 1].onset << " s after "
                    << heard[i - 1].name << ", which lasts " << before << " s";
                cuts += due ? 1 : 0;
            }
        }
        EXPECT_EQ(cuts, 1) << "the flight no longer has one callout cut off by the next";
        ExpectHeardWholeOrCut(heard, *recordings[sink]);
    }
}

// The demo on a desktop: with a PulseAudio server in the user's runtime folder it is heard
// through it and says so. (Without one it runs as it always has: the same lines as before.)
TEST_F(HeardThroughPulseAudio, DemoIsHeardThroughTheDesktopsServer) {
    StartServer({"desktop"});
    auto env = PulseClientEnv(session);
    env["PULSE_SERVER"] = "";  // found as on a desktop: in the runtime folder
    env["TARVIK_DEMO_BUILD"] = BUILD_DIR;
    env["TARVIK_DEMO_FLIGHT"] = LandingFlight;
    demo = StartChild({SOURCE_DIR "/scripts/demo.sh"}, env, (root / "demo.out").string(),
                      (root / "demo.err").string());
    ASSERT_TRUE(demo.Ended(120s)) << ReadText(root / "demo.out");
    StopPulseSession(session);
    const std::string out = ReadText(root / "demo.out");
    ASSERT_EQ(demo.ExitCode(), 0) << out << ReadText(root / "demo.err");
    EXPECT_NE(out.find("Callouts live:   played through the PulseAudio server at " +
                       session.server + " as they came"),
              std::string::npos)
        << out;

    // Every callout the stand-in printed is in the recording, in order.
    const std::regex callout(R"(^\[[0-9:.]+\] [0-9]+ callout [0-9]+ (.*)$)");
    std::istringstream heardText(ReadText(fs::path(BUILD_DIR) / "demo-run" / "heard.txt"));
    std::smatch match;
    long from = 0;
    int found = 0;
    const MonitorRecording& recording = *recordings[0];
    for (std::string line; std::getline(heardText, line);) {
        if (!std::regex_match(line, match, callout)) {
            continue;
        }
        PcmSound sound;
        std::string why;
        ASSERT_TRUE(
            ReadPcmWave(std::string(VOICE_DIR) + "/" + match[1].str() + ".wav", sound, why));
        const Fit fit = FindSound(recording.samples, sound.samples, Rate / 100, Rate / 10, from,
                                  static_cast<long>(recording.samples.size()));
        EXPECT_GE(fit.score, 0.9) << match[1] << " is not heard";
        from = fit.at + 1;
        ++found;
    }
    EXPECT_EQ(found, 7);
}

}  // namespace
