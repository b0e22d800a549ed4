// tarvik and tarvik-sim as two real processes talking over the Linux transport. Each test has
// its own runtime folder, so the tests can run side by side; every wait is bounded. Both run in
// real time, on short flights.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Everything under `folder`, sorted.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> found(fs::recursive_directory_iterator(folder), {});
    std::sort(found.begin(), found.end());
    return found;
}

// Waits until `done` holds, checking every 20 ms; false when `limit` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Heard by the stand-in, said by the replay or noted in a recorded flight: "<tick> callout <id>
// <name>" or "<tick> message <text>" (after "[MM:SS.S] " or "# ").
struct Event {
    unsigned tick;
    std::string what;
};

std::vector<Event> Events(const std::string& text) {
    static const std::regex line(R"(^(?:\[[0-9:.]+\] |# )?([0-9]+) ((?:callout|message) .*)$)");
    std::vector<Event> events;
    std::istringstream lines(text);
    std::string one;
    std::smatch match;
    while (std::getline(lines, one)) {
        if (std::regex_match(one, match, line)) {
            events.push_back({static_cast<unsigned>(std::stoul(match[1])), match[2]});
        }
    }
    return events;
}

class LiveFlight : public ::testing::Test {
  protected:
    void SetUp() override {
        char scratch[] = "/tmp/tarvik-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        root = scratch;
        runtime = root / "runtime";
        program = root / "program";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directory(program);
        fs::copy_file(TARVIK_BIN, program / "tarvik");
        fs::copy_file(DEMO_DIR "/r4.csv", program / "r4.csv");
        fs::copy_file(DEMO_DIR "/Tarvik.ini", program / "Tarvik.ini");
        // What every program started here finds: this test's own runtime folder.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    void TearDown() override {
        for (Child* process : {&sim, &tarvik}) {
            if (process->Running()) {
                kill(process->pid, SIGTERM);
                if (!process->Ended(5s)) {
                    kill(process->pid, SIGKILL);
                    process->Ended(5s);
                }
            }
        }
        if (terminal >= 0) {
            close(terminal);
        }
        fs::remove_all(root);
    }

    // Starts a program with output into root/NAME.out and root/NAME.err and input from `input`
    // (/dev/null when empty).
    Child Start(const std::string& name, const std::vector<std::string>& arguments,
                const std::string& input = "") {
        const std::string out = (root / (name + ".out")).string();
        const std::string err = (root / (name + ".err")).string();
        const std::string in = input.empty() ? "/dev/null" : input;
        std::ofstream(out, std::ios::trunc);  // nothing of an earlier run is read as this one's
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // Between fork and exec the child only opens and duplicates: other threads of the test
        // may have held locks at the fork.
        const pid_t pid = fork();
        if (pid == 0) {
            const int inFd = open(in.c_str(), O_RDONLY);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT, 0600);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(inFd, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return Child{pid};
    }

    void StartSim(const std::vector<std::string>& options = {},
                  const std::string& flight = LandingFlight) {
        std::vector<std::string> arguments{SIM_BIN};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(flight);
        sim = Start("sim", arguments);
        ASSERT_TRUE(
            WaitUntil([this] { return fs::exists(runtime / "tarvik-FS98MAIN.socket"); }, 10s))
            << Output("sim.err");
    }

    void StartTarvik(const std::string& input = "") {
        tarvik = Start("tarvik", {(program / "tarvik").string()}, input);
    }

    // Starts tarvik on a terminal of its own (a pseudo-terminal whose other end is `terminal`).
    void StartTarvikOnTerminal() {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const std::string side = ptsname(terminal);
        const std::string path = (program / "tarvik").string();
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int fd = open(side.c_str(), O_RDWR);  // becomes the controlling terminal
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            execl(path.c_str(), path.c_str(), nullptr);
            _exit(127);
        }
        tarvik = Child{pid};
        fcntl(terminal, F_SETFL, O_NONBLOCK);
    }

    // Everything the terminal has shown so far.
    const std::string& Screen() {
        char bytes[4096];
        ssize_t got = 0;
        while ((got = read(terminal, bytes, sizeof bytes)) > 0) {
            screen.append(bytes, static_cast<std::size_t>(got));
        }
        return screen;
    }

    std::size_t Shown(const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = Screen().find(text); at != std::string::npos;
             at = screen.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    void Type(const std::string& keys) const {
        ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    std::string Output(const std::string& name) const { return ReadText(root / name); }

    bool TarvikSays(const std::string& text) const {
        return Output("tarvik.out").find(text) != std::string::npos;
    }

    // What the offline replay says for the landing flight in this program folder, to the
    // flight's last row (where the stand-in ends).
    std::vector<Event> ReplaySays() const {
        EXPECT_EQ(
            std::system((std::string(REPLAY_BIN) + " --dir " + program.string() + " --until 205 " +
                         LandingFlight + " > " + (root / "replay.out").string())
                            .c_str()),
            0);
        return Events(Output("replay.out"));
    }

    // The stand-in heard the expected callouts and messages, in order, each within one tick of
    // the expected tick less `offset` (the program's tick at which the stand-in's flight began).
    static void ExpectHeardAsSaid(const std::vector<Event>& heard,
                                  const std::vector<Event>& expected, int offset = 0) {
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i) + ": " + expected[i].what);
            EXPECT_EQ(heard[i].what, expected[i].what);
            EXPECT_LE(std::abs(static_cast<int>(heard[i].tick) + offset -
                               static_cast<int>(expected[i].tick)),
                      1);
        }
    }

    // The shared buffers of the running tarvik, by their names in /dev/shm.
    std::vector<fs::path> SharedBuffers() const {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "FsasmLib:IPC:%X:", static_cast<unsigned>(tarvik.pid));
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator("/dev/shm")) {
            if (entry.path().filename().string().starts_with(prefix)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    // The callouts of the approach of the landing flight to tick 85, each a sound of its own
    // length and level, written into `folder`.
    void WriteApproachSounds(const fs::path& folder) {
        for (std::size_t i = 0; i < ApproachCallouts.size(); ++i) {
            std::vector<std::int16_t>& samples = sounds[ApproachCallouts[i]];
            samples.assign(400 + 10 * i, static_cast<std::int16_t>(1000 * (i + 1)));
            WriteTestWav(folder / (ApproachCallouts[i] + ".wav"), 1, 8000, samples);
        }
    }

    // What the stand-in played into root/heard.wav is each callout of the approach heard, whole,
    // in the order heard.
    void ExpectApproachSoundsPlayed() {
        std::vector<std::int16_t> expected;
        std::vector<std::string> heard;
        for (const Event& event : Events(Output("sim.out"))) {
            heard.push_back(event.what.substr(event.what.find(' ', 8) + 1));
            const auto& samples = sounds[heard.back()];
            expected.insert(expected.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(heard, ApproachCallouts);
        PcmSound played;
        std::string why;
        ASSERT_TRUE(ReadPcmWave((root / "heard.wav").string(), played, why)) << why;
        EXPECT_EQ(played.samples, expected);
    }

    const std::vector<std::string> ApproachCallouts{"Approaching", "26",       "Right", "Unstable",
                                                    "Too High",    "Too Fast", "Flaps"};
    std::map<std::string, std::vector<std::int16_t>> sounds;
    fs::path root;
    fs::path runtime;
    fs::path program;
    Child sim;
    Child tarvik;
    int terminal = -1;
    std::string screen;
};

TEST_F(LiveFlight, HearsWhatTheReplaySaysWithinOneTick) {
    const std::vector<Event> expected = ReplaySays();
    ASSERT_GE(expected.size(), 8u);
    ASSERT_EQ(expected.back().what.rfind("message [Tarvik Landing Report]", 0), 0u);

    StartSim();
    StartTarvik();
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    EXPECT_EQ(sim.ExitCode(), 0) << Output("sim.err");

    SCOPED_TRACE(Output("sim.out"));
    ExpectHeardAsSaid(Events(Output("sim.out")), expected);
    EXPECT_TRUE(tarvik.Running());  // the simulator's going away ends nothing
}

// A section of callouts in Tarvik.ini: a callout turned off is never requested (the stand-in
// hears the replay's timeline, which reads the same section, with every other callout on its
// tick), and what is wrong in the section is said once at start, on standard error and in the
// status line.
TEST_F(LiveFlight, LeavesOutTheCalloutsTurnedOffAndSaysWhatIsWrong) {
    std::ofstream(program / "Tarvik.ini", std::ios::app)
        << "[Callouts]\nApproaching=0\nToo Hihg=0\nVoiceFolder=Gone\n";
    const std::vector<Event> expected = ReplaySays();
    const auto said = [&expected](const std::string& what) {
        return std::any_of(expected.begin(), expected.end(),
                           [&what](const Event& event) { return event.what == what; });
    };
    ASSERT_FALSE(said("callout 37 Approaching"));
    ASSERT_TRUE(said("callout 26 26"));

    StartSim();
    StartTarvik();
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    SCOPED_TRACE(Output("sim.out"));
    ExpectHeardAsSaid(Events(Output("sim.out")), expected);
    const std::string notice =
        "Tarvik.ini: unknown callout 'Too Hihg'; VoiceFolder=Gone: no such folder, the program "
        "folder's sounds used";
    EXPECT_EQ(Output("tarvik.err"), "tarvik: " + notice + "\n");
    EXPECT_TRUE(TarvikSays("\nConnected with FS! " + notice + "\n") ||
                TarvikSays("\nWaiting for connection with FS... " + notice + "\n"))
        << Output("tarvik.out");
}

// RecordFlights=1: the recorded flight replays to the very callouts and messages of the live
// run, on the very ticks; the stand-in heard them within a tick of those (its ticks are its own
// count of 200 ms).
TEST_F(LiveFlight, RecordsAFlightThatReplaysAlike) {
    std::ofstream(program / "Tarvik.ini", std::ios::app) << "RecordFlights=1\n";
    StartSim();
    StartTarvik();
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s));
    EXPECT_EQ(tarvik.ExitCode(), 0) << Output("tarvik.err");
    EXPECT_FALSE(TarvikSays("Flight recording stopped")) << Output("tarvik.out");

    std::vector<fs::path> flights;
    for (const auto& entry : fs::directory_iterator(program / "Flights")) {
        flights.push_back(entry.path());
    }
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_TRUE(std::regex_match(flights[0].filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv)")))
        << flights[0];
    const std::vector<Event> recorded = Events(ReadText(flights[0]));
    ASSERT_GE(recorded.size(), 8u) << ReadText(flights[0]);
    ASSERT_EQ(recorded.back().what.rfind("message [Tarvik Landing Report]", 0), 0u);

    ASSERT_EQ(std::system((std::string(REPLAY_BIN) + " --dir " + program.string() + " " +
                           flights[0].string() + " > " + (root / "replay.out").string())
                              .c_str()),
              0);
    const std::vector<Event> replayed = Events(Output("replay.out"));
    const std::vector<Event> heard = Events(Output("sim.out"));
    ASSERT_EQ(replayed.size(), recorded.size()) << Output("replay.out");
    ASSERT_EQ(heard.size(), recorded.size()) << Output("sim.out");
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + ": " + recorded[i].what);
        EXPECT_EQ(replayed[i].what, recorded[i].what);
        EXPECT_EQ(replayed[i].tick, recorded[i].tick);
        EXPECT_EQ(heard[i].what, recorded[i].what);
        EXPECT_LE(std::abs(static_cast<int>(heard[i].tick) - static_cast<int>(recorded[i].tick)),
                  1);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(program / "Flights"), fs::directory_iterator()),
              1);  // the replay records none
}

// WholePhrases=1 on a late final: the stand-in hears the golden timeline of whole phrases
// ("Unstable" after the runway, not between its words), within a tick; the recording keeps the
// section, so a program folder without the key replays it to the same callouts on the same ticks.
TEST_F(LiveFlight, HearsWholePhrasesAndRecordsThem) {
    const fs::path scenario = SCENARIOS_DIR "/whole_phrases_late_final_unstable";
    fs::copy_file(scenario / "r4.csv", program / "r4.csv", fs::copy_options::overwrite_existing);
    std::ofstream(program / "Tarvik.ini")
        << "[TARV]\nRecordFlights=1\n[Callouts]\nWholePhrases=1\n";
    const std::vector<Event> expected = Events(ReadText(scenario / "expected.txt"));
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Event& event) {
        return event.tick == 52 && event.what == "callout 58 Unstable";
    }));

    StartSim({}, (scenario / "flight.csv").string());
    StartTarvik();
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s));
    SCOPED_TRACE(Output("sim.out"));
    ExpectHeardAsSaid(Events(Output("sim.out")), expected);

    const std::vector<fs::path> flights(fs::directory_iterator(program / "Flights"), {});
    ASSERT_EQ(flights.size(), 1u);
    const std::string recording = ReadText(flights[0]);
    EXPECT_NE(recording.find("\n# [Callouts] WholePhrases=1\n"), std::string::npos) << recording;
    std::ofstream(program / "Tarvik.ini") << "[TARV]\n";
    ASSERT_EQ(std::system((std::string(REPLAY_BIN) + " --trace --dir " + program.string() + " " +
                           flights[0].string() + " > " + (root / "replay.out").string())
                              .c_str()),
              0);
    EXPECT_TRUE(Output("replay.out").find("\n52 phrase-wait 11 Unstable\n") != std::string::npos)
        << Output("replay.out");
    const std::vector<Event> recorded = Events(recording);
    const std::vector<Event> replayed = Events(Output("replay.out"));
    ASSERT_EQ(replayed.size(), recorded.size()) << Output("replay.out");
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + ": " + recorded[i].what);
        EXPECT_EQ(replayed[i].what, recorded[i].what);
        EXPECT_EQ(replayed[i].tick, recorded[i].tick);
    }
}

TEST_F(LiveFlight, ConnectsToAStandInStartedAfterIt) {
    StartTarvik();
    ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Waiting for connection with FS..."); }, 10s));
    std::this_thread::sleep_for(2500ms);  // a few samples, one a second, find no simulator
    EXPECT_FALSE(TarvikSays("Connected with FS!"));
    EXPECT_TRUE(tarvik.Running());

    StartSim();
    ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Connected with FS!"); }, 10s))
        << Output("tarvik.out");
    ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Updated 4 runways."); }, 20s));
    EXPECT_EQ(Output("tarvik.out"),
              "TARV (Take-off And Runway Voice) for FSX/FS2004 V2.0\n"
              "Waiting for connection with FS...\n"
              "Connected with FS!\n"
              "Updated 4 runways.\n");
}

TEST_F(LiveFlight, KeepsRunningWhenTheStandInIsKilled) {
    StartSim();
    StartTarvik();
    ASSERT_TRUE(WaitUntil(
        [this] { return Output("sim.out").find("Approaching") != std::string::npos; }, 30s));
    kill(sim.pid, SIGKILL);
    ASSERT_TRUE(sim.Ended(5s));

    // The next sample finds the window gone; those after it try to connect, once a second.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(tarvik.Running());
    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s)) << "no clean end within the retry pauses";
    EXPECT_EQ(tarvik.ExitCode(), 0) << Output("tarvik.err");
    EXPECT_EQ(Output("tarvik.err"), "");
    EXPECT_TRUE(SharedBuffers().empty());
}

// A simulator that crashed mid-flight and was started again: tarvik goes back to waiting (the
// killed stand-in's socket file, left behind, is no simulator), connects to the new one once it
// listens, and says the new flight from its start. With RecordFlights=1 that flight is a second
// recording, which replays to what the new stand-in heard.
TEST_F(LiveFlight, ConnectsAgainToAStandInStartedAnew) {
    std::ofstream(program / "Tarvik.ini", std::ios::app) << "RecordFlights=1\n";
    StartSim();
    StartTarvik();
    ASSERT_TRUE(WaitUntil(
        [this] { return Output("sim.out").find("Approaching") != std::string::npos; }, 30s));
    kill(sim.pid, SIGKILL);
    ASSERT_TRUE(sim.Ended(5s));
    const auto killed = std::chrono::steady_clock::now();
    const std::string connected =
        "Waiting for connection with FS...\nConnected with FS!\nUpdated 4 runways.\n";
    ASSERT_TRUE(WaitUntil(
        [&] { return TarvikSays(connected + "Waiting for connection with FS...\n"); }, 10s))
        << Output("tarvik.out");
    const auto waitingAfter = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - killed);
    std::printf("waiting again %lld ms after the kill\n",
                static_cast<long long>(waitingAfter.count()));
    EXPECT_LT(waitingAfter, 5s);
    EXPECT_TRUE(fs::exists(runtime / "tarvik-FS98MAIN.socket")) << "the stale socket is there";
    std::this_thread::sleep_for(2s);  // a few tries, one a second, find no simulator
    EXPECT_FALSE(TarvikSays(connected + "Waiting for connection with FS...\nConnected"));

    sim = Start("sim-again", {SIM_BIN, LandingFlight});
    ASSERT_TRUE(sim.Ended(60s)) << "the second flight did not end";
    EXPECT_EQ(sim.ExitCode(), 0) << Output("sim-again.err");
    EXPECT_TRUE(tarvik.Running());
    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s));
    EXPECT_EQ(tarvik.ExitCode(), 0);
    EXPECT_EQ(Output("tarvik.err"), "");
    EXPECT_TRUE(TarvikSays(connected + connected)) << Output("tarvik.out");

    // Two recordings; the second begins with the start values up to the return.
    std::vector<fs::path> flights;
    for (const auto& entry : fs::directory_iterator(program / "Flights")) {
        flights.push_back(entry.path());
    }
    ASSERT_EQ(flights.size(), 2u);
    const auto second = std::find_if(flights.begin(), flights.end(), [](const fs::path& file) {
        return ReadText(file).find("# no simulator yet") != std::string::npos;
    });
    ASSERT_NE(second, flights.end());
    const std::string recording = ReadText(*second);
    const std::vector<Event> recorded = Events(recording);
    ASSERT_GE(recorded.size(), 8u) << recording;
    EXPECT_EQ(recorded.back().what.rfind("message [Tarvik Landing Report]", 0), 0u);
    // The first row after the start values is the sample of the tick that connected, when the
    // new stand-in's flight began.
    std::vector<int> rowTicks;
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            rowTicks.push_back(std::stoi(line));
        }
    }
    ASSERT_GE(rowTicks.size(), 2u);

    ASSERT_EQ(std::system((std::string(REPLAY_BIN) + " --dir " + program.string() + " " +
                           second->string() + " > " + (root / "replay.out").string())
                              .c_str()),
              0);
    const std::vector<Event> replayed = Events(Output("replay.out"));
    ASSERT_EQ(replayed.size(), recorded.size()) << Output("replay.out");
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(replayed[i].what, recorded[i].what);
        EXPECT_EQ(replayed[i].tick, recorded[i].tick);
    }
    SCOPED_TRACE(Output("sim-again.out"));
    ExpectHeardAsSaid(Events(Output("sim-again.out")), recorded, rowTicks[1]);
}

// Each way of closing the program runs the shut-down: the buffer is gone and the status is 0.
TEST_F(LiveFlight, ClosesCleanlyOnSigtermCtrlCAndQ) {
    const fs::path keys = root / "keys";
    ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
    struct Way {
        const char* name;
        std::function<void(Child&)> close;
    };
    const Way ways[] = {
        {"SIGTERM", [](Child& p) { kill(p.pid, SIGTERM); }},
        {"SIGINT", [](Child& p) { kill(p.pid, SIGINT); }},
        {"q", [&keys](Child&) { std::ofstream(keys) << "q"; }},
    };
    StartSim();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The fifo is opened by the writer too, so standard input does not end before q.
        std::ofstream holder;
        if (std::string(way.name) == "q") {
            std::thread opener([&] { holder.open(keys); });
            StartTarvik(keys.string());
            opener.join();
        } else {
            StartTarvik();
        }
        ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Connected with FS!"); }, 10s));
        EXPECT_EQ(SharedBuffers().size(), 1u);
        way.close(tarvik);
        ASSERT_TRUE(tarvik.Ended(5s));
        EXPECT_EQ(tarvik.ExitCode(), 0) << Output("tarvik.err");
        EXPECT_TRUE(SharedBuffers().empty());
    }
}

// A tarvik killed outright leaves its buffer; the next one removes it, and every other buffer of
// a dead tarvik of this user, but nothing of a live process, of another user or not named as
// tarvik names its buffers.
TEST_F(LiveFlight, RemovesBuffersLeftByKilledRuns) {
    StartSim();
    StartTarvik();
    ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Connected with FS!"); }, 10s));
    const std::vector<fs::path> left = SharedBuffers();
    ASSERT_EQ(left.size(), 1u);
    kill(tarvik.pid, SIGKILL);
    ASSERT_TRUE(tarvik.Ended(5s));
    ASSERT_TRUE(fs::exists(left[0]));

    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const auto hex = [](unsigned number) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", number);
        return std::string(text);
    };
    const std::string dead = "FsasmLib:IPC:" + hex(static_cast<unsigned>(gone)) + ":";
    struct Case {
        std::string name;
        bool kept;
        uid_t owner;  // given to another user when root
    };
    const uid_t me = geteuid();
    std::vector<Case> cases = {
        {dead + "1", false, me},
        {dead + "2B", false, me},
        {"FsasmLib:IPC:" + hex(static_cast<unsigned>(getpid())) + ":1", true, me},  // alive
        {"FsasmLib:IPC:1:" + hex(static_cast<unsigned>(getpid())), true, me},       // init, alive
        {"FsasmLib:IPC:0" + dead.substr(13) + "3", true, me},
        {dead + "3.old", true, me},
        {dead + "03", true, me},
        {dead.substr(0, dead.size() - 1), true, me},
        {"FsasmLib:IPC:0x" + dead.substr(13) + "3", true, me},
        {"FsasmLib-IPC-" + dead.substr(13) + "3", true, me},
    };
    if (me == 0) {
        cases.push_back({dead + "4", true, 65534});
    }
    for (const Case& c : cases) {
        const std::string object = "/" + c.name;
        const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_EQ(fchown(fd, c.owner, c.owner), 0) << c.name;
        close(fd);
    }

    StartTarvik();
    ASSERT_TRUE(WaitUntil([this] { return TarvikSays("Waiting for connection with FS..."); }, 10s));
    EXPECT_FALSE(fs::exists(left[0]));
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists("/dev/shm/" + c.name), c.kept) << c.name;
        shm_unlink(("/" + c.name).c_str());
    }
}

TEST_F(LiveFlight, MissingRunwayFileWithoutATerminalEndsWithAClearError) {
    fs::remove(program / "r4.csv");
    StartSim();
    StartTarvik();
    ASSERT_TRUE(tarvik.Ended(30s)) << "still running without a runway file";
    EXPECT_EQ(tarvik.ExitCode(), 2);
    const std::string err = Output("tarvik.err");
    EXPECT_NE(err.find("Cannot open data file! [r4.csv]"), std::string::npos) << err;
    EXPECT_NE(err.find("tarvik: No runway file to read: \"r4.csv\" was looked for in the folder " +
                       program.string() + "/"),
              std::string::npos)
        << err;
    EXPECT_TRUE(SharedBuffers().empty());
}

// On a terminal the status line is rewritten in place, the missing runway file is asked for
// (Enter alone cancels and the question comes back) and q closes the program.
TEST_F(LiveFlight, OnATerminalAsksForTheRunwayFile) {
    const std::string prompt = "Open file (type its path, or just Enter to cancel): ";
    fs::rename(program / "r4.csv", root / "elsewhere.csv");
    StartSim();
    StartTarvikOnTerminal();
    ASSERT_TRUE(WaitUntil([&] { return Shown(prompt) == 1; }, 20s)) << Screen();
    EXPECT_NE(Screen().find("\r\033[KWaiting for connection with FS...\r\033[KConnected with FS!"),
              std::string::npos)
        << Screen();
    EXPECT_EQ(Shown("Cannot open data file! [r4.csv]"), 1u);
    EXPECT_TRUE(tarvik.Running());

    Type("\n");
    ASSERT_TRUE(WaitUntil([&] { return Shown(prompt) == 2; }, 5s)) << Screen();
    EXPECT_EQ(Shown("Cannot open data file! [r4.csv]"), 2u);

    Type((root / "elsewhere.csv").string() + "\n");
    ASSERT_TRUE(WaitUntil([&] { return Shown("\r\033[KUpdated 4 runways.") == 1; }, 5s))
        << Screen();

    Type("q");
    ASSERT_TRUE(tarvik.Ended(5s)) << Screen();
    EXPECT_EQ(tarvik.ExitCode(), 0);
    EXPECT_TRUE(SharedBuffers().empty());
}

// tarvik-sim plays each callout as it arrives (here into libao's file output), and tarvik with
// PlaySoundsLocally=1 plays it too (here into libao's null output, the default of this test's
// libao configuration) without a change to what the simulator hears.
TEST_F(LiveFlight, PlaysTheCalloutsItHears) {
    WriteApproachSounds(program);
    std::ofstream(program / "Tarvik.ini") << "[TARV]\nPlaySoundsLocally=1\n";
    std::ofstream(root / ".libao") << "default_driver=null\n";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", root.c_str(), 1);

    StartSim({"--until", "85", "--audio", "wav:" + (root / "heard.wav").string()});
    StartTarvik();
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(sim.ExitCode(), 0) << Output("sim.err");
    EXPECT_TRUE(tarvik.Running());
    ExpectApproachSoundsPlayed();

    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s));
    EXPECT_EQ(tarvik.ExitCode(), 0);
    EXPECT_EQ(Output("tarvik.err"), "");
    EXPECT_EQ(Output("sim.err").find("no audio output"), std::string::npos) << Output("sim.err");
}

// Installed as PREFIX/bin/tarvik with no r4.csv or Tarvik.ini beside it, tarvik takes its
// settings from the user's ~/.config/tarvik, its runways and sounds from PREFIX/share/tarvik,
// records into ~/.local/share/tarvik/Flights, says so at start, and writes nothing under PREFIX.
TEST_F(LiveFlight, InstalledUsesTheUsersFoldersAndTheSharedData) {
    const fs::path prefix = root / "usr";
    const fs::path shared = prefix / "share" / "tarvik";
    const fs::path home = root / "home";
    fs::create_directories(prefix / "bin");
    fs::create_directories(shared);
    fs::create_directories(home / ".config" / "tarvik");
    fs::copy_file(TARVIK_BIN, prefix / "bin" / "tarvik");
    fs::copy_file(DEMO_DIR "/r4.csv", shared / "r4.csv");
    WriteApproachSounds(shared);
    std::ofstream(home / ".config" / "tarvik" / "Tarvik.ini") << "[TARV]\nRecordFlights=1\n";
    std::ofstream(home / ".libao") << "default_driver=null\n";
    const std::vector<fs::path> installed = FilesIn(prefix);
    const std::string userHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    StartSim({"--until", "85", "--audio", "wav:" + (root / "heard.wav").string()});
    tarvik = Start("tarvik", {(prefix / "bin" / "tarvik").string()});
    ASSERT_TRUE(sim.Ended(60s)) << "the flight did not end";
    setenv("HOME", userHome.c_str(), 1);
    kill(tarvik.pid, SIGTERM);
    ASSERT_TRUE(tarvik.Ended(5s));
    EXPECT_EQ(tarvik.ExitCode(), 0) << Output("tarvik.err");
    EXPECT_EQ(sim.ExitCode(), 0) << Output("sim.err");

    const std::string out = Output("tarvik.out");
    for (const std::string& line :
         {std::string("TARV (Take-off And Runway Voice) for FSX/FS2004 V2.0\n"),
          "\nSettings:   " + (home / ".config/tarvik/Tarvik.ini").string() + "\n",
          "\nRunways:    " + (shared / "r4.csv").string() + "\n",
          "\nSounds:     " + shared.string() + "/\n",
          "\nRecordings: " + (home / ".local/share/tarvik/Flights/").string() + "\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
    }
    ExpectApproachSoundsPlayed();
    const std::vector<fs::path> flights = FilesIn(home / ".local/share/tarvik/Flights");
    ASSERT_EQ(flights.size(), 1u);
    std::vector<std::string> recorded;
    for (const Event& event : Events(ReadText(flights[0]))) {
        recorded.push_back(event.what.substr(event.what.find(' ', 8) + 1));
    }
    EXPECT_EQ(recorded, ApproachCallouts);
    EXPECT_EQ(FilesIn(prefix), installed);
}

// --show gives the flaps as the pilot reads them: the lever's share of its full travel.
TEST_F(LiveFlight, ShowsTheFlapsLeversTravel) {
    const fs::path flight = root / "flaps.csv";
    std::ofstream(flight) << "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n"
                             "1,48.36,11.80,263,0,0,1,0,0\n"
                             "6,48.36,11.80,263,0,0,1,4096,0\n"
                             "11,48.36,11.80,263,0,0,1,16383,0\n";
    StartSim({"--show", "1", "--until", "15"}, flight.string());
    StartTarvik();
    ASSERT_TRUE(sim.Ended(30s)) << "the flight did not end";
    EXPECT_EQ(sim.ExitCode(), 0) << Output("sim.err");
    const std::string shown = Output("sim.out");
    for (const char* line : {"5 aircraft on the ground, 0 ft, 0 kt, heading 263, flaps 0%\n",
                             "10 aircraft on the ground, 0 ft, 0 kt, heading 263, flaps 25%\n",
                             "15 aircraft on the ground, 0 ft, 0 kt, heading 263, flaps 100%\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << "in:\n" << shown;
    }
}

// tarvik takes no options but these two.
TEST_F(LiveFlight, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;  // on standard output for status 0, else on standard error
    };
    const std::string tarvikPath = (program / "tarvik").string();
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tarvik [--help | --version]"},
        {{"--version"}, 0, "tarvik 2.0"},
        {{"--verbose"}, 2, "tarvik: unknown argument \"--verbose\""},
        {{"--help", "--version"}, 2, "tarvik: unknown argument \"--help\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> arguments{tarvikPath};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        tarvik = Start("tarvik", arguments);
        ASSERT_TRUE(tarvik.Ended(5s));
        EXPECT_EQ(tarvik.ExitCode(), c.status);
        const std::string said = Output(c.status == 0 ? "tarvik.out" : "tarvik.err");
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

}  // namespace
