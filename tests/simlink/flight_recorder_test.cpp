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
    // says so) and settings, RecordFlights as given.
    void Install(const std::string& scenario, bool record) {
        const std::string from = Scenarios + scenario + "/";
        fs::copy_file(
            fs::exists(from + "world-runways.txt") ? TARVIK_WORLD_RUNWAYS : from + "r4.csv",
            folder + "r4.csv", fs::copy_options::overwrite_existing);
        std::string ini =
            fs::exists(from + "Tarvik.ini") ? ReadText(from + "Tarvik.ini") : "[TARV]\n";
        WriteFile("Tarvik.ini", ini + (record ? "RecordFlights=1\n" : ""));
        std::string error;
        ASSERT_TRUE(LoadFlightFile(from + "flight.csv", flight, error, &titles)) << error;
        until = flight.back().tick + 300;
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
        for (std::uint32_t tick = 1; tick <= until; ++tick) {
            if (tick == 12) {
                loopback.standIn = &standIn;
            }
            Fly(RowAt(flight, tick).aircraft);
            ServeFlightTitle(standIn, titles, tick);
            Tick();
        }
        StopMonitor(virtualPlatform.timerId);
    }

    // The callouts and messages of the replay of `file` beside the program folder's runways and
    // settings.
    std::vector<Heard> Replay(const std::string& file) {
        std::vector<FlightRow> rows;
        std::string error;
        ReplayOptions options;
        EXPECT_TRUE(LoadFlightFile(file, rows, error, &options.titles)) << error;
        std::FILE* out = std::tmpfile();
        options.dir = folder;
        options.until = until;
        options.recordedCallouts = ReadRecordedCallouts(file);
        options.recordedAircraft = ReadRecordedAircraft(file);
        EXPECT_EQ(RunReplay(rows, options, out, stderr), 0);
        std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
        std::rewind(out);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
        std::fclose(out);
        return EventsIn(text, "");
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
    const std::optional<std::vector<std::string>> none =
        ReadRecordedCallouts(Scenarios + "taxi_takeoff/flight.csv");
    EXPECT_FALSE(none.has_value()) << "a flight without the section: the replay's own settings";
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
    EXPECT_FALSE(ReadRecordedAircraft(Scenarios + "taxi_takeoff/flight.csv").has_value());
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

}  // namespace
