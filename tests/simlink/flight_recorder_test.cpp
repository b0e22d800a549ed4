// The flight recorder on the virtual platform: recorded flights replay to the same callouts and
// messages on the same ticks, recording never changes what is said or when (a folder that cannot
// be made, a disk that fills up mid-flight), the user is told once, and the setting off writes
// nothing.
#include "simlink/flight_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/monitor.h"
#include "base/program.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "standin/flight_file.h"
#include "tests/support/test_world.h"
#include "tools/replay/replay.h"

namespace fs = std::filesystem;

namespace {

const std::string Scenarios = std::string(TARVIK_SOURCE_DIR) + "/tests/scenarios/";
const std::wstring Stopped = L"Flight recording stopped: cannot write Flights";
const std::string RecordedName = "Flights/2026-06-01_12-00-00.csv";  // the virtual clock's

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The callouts (by name) and messages of a replay's output ("<tick> callout <id> <name>") or of
// a recorded file's comment lines ("# <tick> callout <id> <name>").
std::vector<Heard> EventsIn(const std::string& text, const std::string& prefix) {
    const std::regex line("^" + prefix + R"(([0-9]+) (?:callout [0-9]+ (.*)|message (.*))$)");
    std::vector<Heard> events;
    std::istringstream lines(text);
    std::string one;
    std::smatch match;
    while (std::getline(lines, one)) {
        if (std::regex_match(one, match, line)) {
            events.push_back({static_cast<std::uint32_t>(std::stoul(match[1])),
                              match[2].matched ? match[2].str() : match[3].str()});
        }
    }
    return events;
}

class FlightRecorderTest : public TestWorld {
  protected:
    // A new program folder and program, for the next case of a table.
    void Fresh() {
        TearDown();
        SetUp();
        heard.clear();
    }

    // A program folder with the scenario's runways (the world runway file for a scenario that
    // says so, those of its folder "program" when it has one, none when it has none) and
    // settings, RecordFlights as given; the ticks it runs (its --until, if any).
    void Install(const std::string& scenario, bool record) {
        const std::string from = Scenarios + scenario + "/";
        const std::string program = fs::exists(from + "program") ? from + "program/" : from;
        if (fs::exists(from + "world-runways.txt") || fs::exists(program + "r4.csv")) {
            fs::copy_file(
                fs::exists(from + "world-runways.txt") ? TARVIK_WORLD_RUNWAYS : program + "r4.csv",
                folder + "r4.csv", fs::copy_options::overwrite_existing);
        }
        std::string ini =
            fs::exists(from + "Tarvik.ini") ? ReadText(from + "Tarvik.ini") : "[TARV]\n";
        WriteFile("Tarvik.ini", (record ? "[TARV]\nRecordFlights=1\n" : "") + ini);
        std::string error;
        ASSERT_TRUE(LoadFlightFile(from + "flight.csv", flight, error, &titles)) << error;
        until = flight.back().tick + 300;
        std::smatch given;
        const std::string options = ReadText(from + "options.txt");
        if (std::regex_search(options, given, std::regex("--until ([0-9]+)"))) {
            until = static_cast<std::uint32_t>(std::stoul(given[1]));
        }
    }

    // Runs the program from start-up to shut-down while the stand-in flies the flight, as the
    // replay does; with `simulatorLate` the simulator answers only from tick 12 on.
    void Run(bool simulatorLate = false) {
        Fly(flight.front().aircraft);
        ServeFlightTitle(standIn, titles, 0);
        if (simulatorLate) {
            loopback.standIn = nullptr;
        }
        Start();
        for (std::uint32_t tick = 1; tick <= until && !virtualPlatform.quitRequested; ++tick) {
            if (tick == 12) {
                loopback.standIn = &standIn;
            }
            Fly(RowAt(flight, tick).aircraft);
            ServeFlightTitle(standIn, titles, tick);
            Tick();
        }
        StopMonitor(virtualPlatform.timerId);
    }

    struct Replayed {
        int status = 0;
        std::string out;  // the timeline
        std::string err;
    };

    // The replay of `file` as tarvik-replay runs it with DIR `dir` (the program folder when
    // empty), with what the recording carries.
    Replayed ReplayIn(const std::string& file, const std::string& dir, bool trace = false) {
        std::vector<FlightRow> rows;
        std::string error;
        ReplayOptions options;
        EXPECT_TRUE(LoadFlightFile(file, rows, error, &options.titles)) << error;
        options.dir = dir.empty() ? folder : dir;
        options.until = until;
        options.trace = trace;
        EXPECT_TRUE(ReadRecording(file, options.recorded, error)) << error;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Replayed replayed;
        replayed.status = RunReplay(rows, options, out, err);
        for (auto [stream, text] : {std::pair{out, &replayed.out}, std::pair{err, &replayed.err}}) {
            std::fflush(stream);
            text->resize(static_cast<std::size_t>(std::ftell(stream)));
            std::rewind(stream);
            EXPECT_EQ(std::fread(text->data(), 1, text->size(), stream), text->size());
            std::fclose(stream);
        }
        return replayed;
    }

    // The callouts and messages of the replay of `file` beside the program folder's runways and
    // settings.
    std::vector<Heard> Replay(const std::string& file) {
        const Replayed replayed = ReplayIn(file, "");
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        return EventsIn(replayed.out, "");
    }

    std::vector<std::string> Recorded() const {
        std::vector<std::string> names;
        if (fs::exists(folder + "Flights")) {
            for (const auto& entry : fs::directory_iterator(folder + "Flights")) {
                names.push_back("Flights/" + entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // How often the user was told that recording stopped.
    long TimesTold() const {
        return std::count_if(virtualPlatform.statusTexts.begin(), virtualPlatform.statusTexts.end(),
                             [](const std::wstring& text) { return text.starts_with(Stopped); });
    }

    std::vector<FlightRow> flight;
    std::vector<FlightTitle> titles;
    std::uint32_t until = 0;
};

TEST_F(FlightRecorderTest, RecordedFlightsReplayToTheSameCalloutsOnTheSameTicks) {
    const struct {
        const char* scenario;
        bool simulatorLate;
    } cases[] = {
        {"landing", false},
        {"landing", true},  // the first samples fail: the program's start values are recorded
        {"taxi_takeoff", false},
        {"hold_and_rejected_takeoff", false},
        {"unstable_long_landing_metres", false},
        {"caution_taxiway", false},
        // Moves to other airports: new flights, told from the recorded positions alike.
        {"world_new_flight_parked", false},
        {"world_new_flight_on_final", false},
        {"world_start_on_final", false},
        {"world_start_on_final", true},  // started in the air, the first samples failing
        {"world_slew_across_airport", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.simulatorLate ? ", simulator late" : ""));
        Fresh();
        Install(c.scenario, true);
        Run(c.simulatorLate);
        ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
        const std::string text = ReadText(folder + RecordedName);
        EXPECT_NE(text.find(std::string("\n") + RawFlightFileHeader + "\n"), std::string::npos);
        EXPECT_EQ(TimesTold(), 0);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(EventsIn(text, "# "), heard);
        EXPECT_EQ(Replay(folder + RecordedName), heard);
        EXPECT_EQ(Recorded(), std::vector<std::string>{RecordedName});  // the replay records not
    }
}

// The section of the callouts goes into the recording's header as it was read, and a replay of
// the recording turns off what the flight turned off, whatever the settings beside the replay.
TEST_F(FlightRecorderTest, KeepsTheCalloutsTurnedOffForTheReplay) {
    Install("taxi_takeoff_callouts_off", false);
    WriteFile("Tarvik.ini", "[TARV]\nRecordFlights=1\n" +
                                ReadText(Scenarios + "taxi_takeoff_callouts_off/Tarvik.ini"));
    Run();
    ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
    const std::string text = ReadText(folder + RecordedName);
    EXPECT_NE(text.find("\n# [Callouts] On Taxiway=0\n# [Callouts] approaching = 0\n"
                        "# [Callouts] Flaps=0 ; not even on the take-off roll\n" +
                        std::string(RawFlightFileHeader) + "\n"),
              std::string::npos)
        << text.substr(0, 600);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), Heard{15, "On Taxiway"}), 0);
    EXPECT_EQ(EventsIn(text, "# "), heard);

    WriteFile("Tarvik.ini", "[TARV]\n[Callouts]\nRunway Numbers=0\n");  // beside the replay
    EXPECT_EQ(Replay(folder + RecordedName), heard);
    RecordedRun none;
    std::string error;
    ASSERT_TRUE(ReadRecording(Scenarios + "taxi_takeoff/flight.csv", none, error)) << error;
    EXPECT_TRUE(none.sections.empty()) << "a flight without the section: the replay's own settings";
    EXPECT_FALSE(none.complete);
}

// Every golden scenario flown with recording on: its recording, replayed from a folder with
// another runway file and no Tarvik.ini, gives the scenario's timeline, errors and status.
TEST_F(FlightRecorderTest, EveryGoldenScenarioRecordedReplaysAsItsTimelineFromAnyFolder) {
    std::vector<std::string> scenarios;
    for (const auto& entry : fs::directory_iterator(Scenarios)) {
        if (entry.is_directory() && fs::exists(entry.path() / "expected.txt")) {
            scenarios.push_back(entry.path().filename().string());
        }
    }
    std::sort(scenarios.begin(), scenarios.end());
    ASSERT_GE(scenarios.size(), 14u);
    for (const std::string& scenario : scenarios) {
        const std::string from = Scenarios + scenario + "/";
        std::vector<FlightRow> rows;
        std::string error;
        RecordedRun run;
        if (!LoadFlightFile(from + "flight.csv", rows, error) ||
            !ReadRecording(from + "flight.csv", run, error) || run.complete) {
            // A malformed flight flies nowhere (bad_flight_file); a flight that is a recording
            // with its runways (recorded_landing) flies on those alone.
            continue;
        }
        SCOPED_TRACE(scenario);
        Fresh();
        Install(scenario, true);
        Run();
        ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
        const std::string elsewhere = folder + "elsewhere/";
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere + "r4.csv") << "FAR,090,-45.0,170.0,0,90.0,9000,ASP,150,0,,,0\n";
        const Replayed replayed = ReplayIn(folder + RecordedName, elsewhere, true);
        EXPECT_EQ(replayed.out, ReadText(from + "expected.txt"));
        EXPECT_EQ(replayed.err, ReadText(from + "expected-stderr.txt"));
        const std::string status = ReadText(from + "expected-status.txt");
        EXPECT_EQ(replayed.status, status.empty() ? 0 : std::stoi(status));
    }
}

// The aircraft sections and the title go into the header, a title read later into a timed line;
// a replay of the recording matches them alike, whatever the settings beside it.
TEST_F(FlightRecorderTest, KeepsTheAircraftSectionsAndTheTitleForTheReplay) {
    for (const bool simulatorLate : {false, true}) {
        SCOPED_TRACE(simulatorLate ? "simulator late" : "simulator there");
        Fresh();
        Install("aircraft_takeoff_airliner", false);
        WriteFile("Tarvik.ini", "[TARV]\nRecordFlights=1\n[Aircraft empty]\n" +
                                    ReadText(Scenarios + "aircraft_takeoff_airliner/Tarvik.ini"));
        Run(simulatorLate);
        ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
        const std::string text = ReadText(folder + RecordedName);
        EXPECT_NE(text.find("\n# [Aircraft empty]\n"
                            "# [Aircraft Cessna 172] MinTakeoffFlaps=0             ; flaps up is "
                            "the Cessna's normal take-off\n"
                            "# [Aircraft Cessna 172] MinTakeoffRunwayLength=1500\n"
                            "# [Aircraft Boeing 737] MinTakeoffRunwayLength=12000\n"),
                  std::string::npos)
            << text.substr(0, 1200);
        // [TARV] as read, not with the 737's section over it (12000): the replay puts it there.
        EXPECT_NE(text.find("\n# [TARV] MinTakeoffRunwayLength=4000\n"), std::string::npos);
        const std::string title = "aircraft Boeing 737-800 (winglets)\n";
        EXPECT_NE(
            text.find(simulatorLate ? "\n# 15 " + title : "\n# " + title + RawFlightFileHeader),
            std::string::npos)
            << text.substr(0, 1200);
        ASSERT_NE(std::find(heard.begin(), heard.end(), Heard{70, "Short Runway"}), heard.end());
        EXPECT_EQ(EventsIn(text, "# "), heard);
        WriteFile("Tarvik.ini", "[TARV]\n");  // beside the replay
        EXPECT_EQ(Replay(folder + RecordedName), heard);
    }
}

// A disk that fills up mid-flight, a folder that cannot be made: the same callouts and messages
// on the same ticks and the same status texts as without recording, but for one that says so.
TEST_F(FlightRecorderTest, WriteFailuresChangeNothingSaidAndAreToldOnce) {
    Install("landing", false);
    Run();
    const std::vector<Heard> unrecorded = heard;
    const std::vector<std::wstring> statuses = virtualPlatform.statusTexts;
    EXPECT_TRUE(Recorded().empty());
    EXPECT_FALSE(fs::exists(folder + "Flights"));  // the setting off writes nothing

    const struct {
        const char* name;
        std::function<void()> fault;
        bool fileLeft;
        bool midFlight;  // recording stops after start-up
    } cases[] = {
        {"disk full mid-flight", [] { virtualPlatform.diskSpace = 1500; }, true, true},
        {"disk full from the start", [] { virtualPlatform.diskSpace = 0; }, true, false},
        {"no folder can be made", [this] { WriteFile("Flights", "a file in the way"); }, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Install("landing", true);
        c.fault();
        std::uint32_t toldOnTick = 0;
        virtualPlatform.onStatusText = [&](const std::wstring& text) {
            if (text.starts_with(Stopped)) {
                toldOnTick = tickCount;
            }
        };
        Run();
        EXPECT_EQ(heard, unrecorded);
        EXPECT_EQ(TimesTold(), 1);
        EXPECT_EQ(toldOnTick > 0, c.midFlight) << "told on tick " << toldOnTick;
        EXPECT_LT(toldOnTick, flight.back().tick) << "told at the end, not when it failed";
        std::vector<std::wstring> others = virtualPlatform.statusTexts;
        std::erase_if(others, [](const std::wstring& text) { return text.starts_with(Stopped); });
        EXPECT_EQ(others, statuses);
        if (c.fileLeft) {
            // What fitted is there: the beginning of the recording, no more.
            ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
            EXPECT_LE(fs::file_size(folder + RecordedName), 1500u);
        }
    }
}

// The simulator closed during the roll-out and started again later with the same flight: the
// recording ends where the link was lost, and the flight after the return, which sounds exactly
// as that flight flown from program start, is a file of its own, opened when the simulator
// answered again, that replays to it on the same ticks.
TEST_F(FlightRecorderTest, AFlightAfterTheSimulatorCameBackIsANewRecordingThatReplaysAlike) {
    Install("landing", false);
    Run();
    const std::vector<Heard> fromStart = heard;

    Fresh();
    Install("landing", true);
    constexpr std::uint32_t closedAfter = 128;   // between "4000 Remaining" and "3000 Remaining"
    constexpr std::uint32_t startedAfter = 500;  // the same cadence as from tick 0
    const std::uint32_t end = startedAfter + until;
    Fly(flight.front().aircraft);
    Start();
    for (std::uint32_t tick = 1; tick <= end; ++tick) {
        if (tick == closedAfter + 1) {
            loopback.standIn = nullptr;
        }
        if (tick == startedAfter + 1) {
            loopback.standIn = &standIn;
            virtualPlatform.localTime.minute = 10;
        }
        Fly(RowAt(flight, tick <= startedAfter ? tick : tick - startedAfter).aircraft);
        Tick();
    }
    StopMonitor(virtualPlatform.timerId);

    std::vector<Heard> before;
    std::vector<Heard> after;
    std::vector<Heard> afterFromItsStart;
    for (const Heard& event : heard) {
        if (event.tick <= startedAfter) {
            before.push_back(event);
        } else {
            after.push_back(event);
            afterFromItsStart.push_back({event.tick - startedAfter, event.what});
        }
    }
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), (Heard{125, "4000 Remaining"}));
    EXPECT_EQ(afterFromItsStart, fromStart);

    const std::string second = "Flights/2026-06-01_12-10-00.csv";
    ASSERT_EQ(Recorded(), (std::vector<std::string>{RecordedName, second}));
    const std::string first = ReadText(folder + RecordedName);
    EXPECT_EQ(EventsIn(first, "# "), before);
    EXPECT_NE(first.find("# recording ended at tick 130\n"), std::string::npos) << first;
    EXPECT_EQ(EventsIn(ReadText(folder + second), "# "), after);
    until = end;
    EXPECT_EQ(Replay(folder + second), after);
    EXPECT_EQ(TimesTold(), 0);
}

// Two runs started within the same second keep both flights.
TEST_F(FlightRecorderTest, ARunStartedInTheSameSecondReplacesNoFlight) {
    Install("landing", true);
    Start();
    Tick(10);
    StopMonitor(virtualPlatform.timerId);
    Start();
    Tick(10);
    StopMonitor(virtualPlatform.timerId);
    EXPECT_EQ(Recorded(),
              (std::vector<std::string>{"Flights/2026-06-01_12-00-00-2.csv", RecordedName}));
    EXPECT_EQ(TimesTold(), 0);
}

// Damaged settings or runway lines in a recording: FILE:LINE: what is wrong, status 2, and never
// another flight. Lines the recording does not know (an aircraft's title, other sections) are
// passed over, and other sections kept for the settings.
TEST_F(FlightRecorderTest, ADamagedRecordingIsAnErrorAtItsLine) {
    Install("landing", true);
    Run();
    ASSERT_EQ(Recorded(), std::vector<std::string>{RecordedName});
    const std::string recorded = ReadText(folder + RecordedName);
    ASSERT_NE(recorded.find("\n# 50 runways 2\n# 50 runway "), std::string::npos) << recorded;
    fs::remove(folder + "r4.csv");
    fs::remove(folder + "Tarvik.ini");

    const struct {
        const char* name;
        const char* damage;       // a line of the recording, as a regular expression
        const char* replacement;  // what it becomes (its first match only)
        const char* error;        // "" for none; else the error, after "FILE:LINE: "
        const char* at;           // the line the error names: where the first match of this ends
    } cases[] = {
        {"a value that is no number", "MaxTouchdownDistance=3000", "MaxTouchdownDistance=3k",
         "[TARV] MaxTouchdownDistance: \"3k\" is not a whole number", "MaxTouchdownDistance"},
        {"a value beyond 32 bits", "=4000\n", "=4294967296\n",
         "[TARV] MinTakeoffRunwayLength: \"4294967296\" is not a whole number",
         "MinTakeoffRunwayLength"},
        {"an unknown key", "# \\[TARV\\] MinTakeoffFlaps=", "# [TARV] MinTakeOffFlaps=",
         "[TARV] \"MinTakeOffFlaps=1\" is not one of the nine settings", "MinTakeOffFlaps"},
        {"a key given twice", "MinLandingFlaps=1", "MinTakeoffFlaps=1",
         "[TARV] MinTakeoffFlaps given twice", "MinTakeoffFlaps=1\n# .TARV. MinTakeoffFlaps"},
        {"a value missing", "# \\[TARV\\] MaxApproachGroundSpeed=165\n", "",
         "[TARV] MaxApproachGroundSpeed is missing (a recording keeps all nine)",
         "MaxTouchdownDistance"},
        {"no [TARV] values but runway loads", "(# \\[TARV\\] [^\n]*\n)+", "",
         "runway loads without the [TARV] values of the recording", "runways 2"},
        {"a runway line lost", "# 50 runway [^\n]*\n", "",
         "1 more runway lines expected for the load at tick 50", "# 50 runway [^\n]*\n[0-9]"},
        {"more runway lines than counted", "runways 2", "runways 1",
         "a runway line outside a runway load", "runway .*\n# 50 runway "},
        {"a count that is no number", "runways 2", "runways two",
         "\"two\" is not a count of runway lines (or \"none\")", "runways two"},
        {"a runway line of another tick", "(# 50 runway [^\n]*\n)# 50 runway", "$1# 51 runway",
         "a runway line of tick 51 in the load at tick 50", "# 51 runway"},
        {"the file cut within a load", "(# 50 runway [^\n]*\n)[^]*", "$1",
         "1 more runway lines expected for the load at tick 50", "# 50 runway "},
        // Found when the flight is flown.
        {"a load at another tick", "# 50 runways 2\n# 50 runway ([^\n]*)\n# 50 runway",
         "# 55 runways 2\n# 55 runway $1\n# 55 runway",
         "the flight loads runways at tick 50, the recording next at tick 55: the recording is "
         "damaged",
         "# 55 runways"},
        {"a runway line that gives no runway there", "(# 50 runway [^,]*,[^,]*,)", "$1-",
         "the runway load at tick 50 kept 1 of its 2 runways: the recording is damaged",
         "# 50 runways"},
        {"a load the flight does not make", "(# recording ended)", "# 440 runways 0\n$1",
         "the flight makes no runway load at tick 440, where the "
         "recording keeps one: the recording is damaged",
         "# 440 runways"},
        // Passed over, or kept: what another recorder may write.
        {"an aircraft's title and its section", "(# \\[TARV\\] MinTakeoff)",
         "# aircraft Cessna C172P Skyhawk [c172p]\n# [Aircraft c172p] MinTakeoffFlaps=0\n$1", "",
         ""},
    };
    const std::string damaged = folder + "damaged.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::regex_replace(recorded, std::regex(c.damage), c.replacement,
                                                    std::regex_constants::format_first_only);
        ASSERT_NE(text, recorded);
        std::ofstream(damaged, std::ios::binary) << text;
        RecordedRun run;
        std::string error;
        const bool read = ReadRecording(damaged, run, error);
        std::string expected;
        if (*c.error != '\0') {
            std::smatch at;
            ASSERT_TRUE(std::regex_search(text, at, std::regex(c.at, std::regex::multiline)));
            const auto end = text.begin() + at.position(0) + at.length(0);
            const auto line = 1 + std::count(text.begin(), end - 1, '\n');
            expected = damaged + ":" + std::to_string(line) + ": " + c.error;
        }
        if (!read) {
            EXPECT_EQ(error, expected);
            continue;
        }
        const Replayed replayed = ReplayIn(damaged, "");
        EXPECT_EQ(replayed.err, expected.empty() ? "" : expected + "\n");
        EXPECT_EQ(replayed.status, expected.empty() ? 0 : 2);
        if (expected.empty()) {
            EXPECT_EQ(EventsIn(replayed.out, ""), heard);
            ASSERT_EQ(run.sections.size(), 2u);
            EXPECT_EQ(run.sections[0].first, "Aircraft c172p");
            EXPECT_EQ(run.sections[0].second, std::vector<std::string>{"MinTakeoffFlaps=0"});
        }
    }
}

}  // namespace
