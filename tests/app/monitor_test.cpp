// The tick: cadence by phase, callouts played on exactly their tick, the re-entry guard, and
// paths that do not fit.
#include "app/monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "advisory/advisory_state.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"
#include "tests/support/test_world.h"

namespace {

using MonitorTest = TestWorld;

// The ticks on which the aircraft was sampled (one exchange each while nothing else is said).
std::vector<std::uint32_t> SampledTicks(TestWorld&, unsigned ticks,
                                        const std::function<void()>& beforeTick = {}) {
    std::vector<std::uint32_t> sampled;
    for (unsigned i = 0; i < ticks; ++i) {
        if (beforeTick) {
            beforeTick();
        }
        const unsigned before = loopback.exchanges;
        FireVirtualTimer();
        if (loopback.exchanges != before) {
            sampled.push_back(tickCount);
        }
    }
    return sampled;
}

TEST_F(MonitorTest, StartUpConnectsAndStartsTheTimer) {
    Start();
    EXPECT_EQ(
        virtualPlatform.statusTexts,
        (std::vector<std::wstring>{L"Waiting for connection with FS...", L"Connected with FS!"}));
    EXPECT_TRUE(linkConnected);
    EXPECT_NE(virtualPlatform.timerCallback, nullptr);
    EXPECT_EQ(std::string(programDir), folder);
}

TEST_F(MonitorTest, TimerRunsWithoutSimulatorAndEverySampleRetries) {
    loopback.standIn = nullptr;
    Start();
    EXPECT_FALSE(linkConnected);
    Tick(10);
    EXPECT_EQ(virtualPlatform.statusTexts.size(), 3u);  // start-up, then the samples of ticks 5, 10
    loopback.standIn = &standIn;
    Tick(5);
    EXPECT_TRUE(linkConnected);
    EXPECT_EQ(virtualPlatform.statusTexts.back(), L"Connected with FS!");
}

TEST_F(MonitorTest, SamplesOnThePhaseCadence) {
    Start();
    EXPECT_EQ(SampledTicks(*this, 10), (std::vector<std::uint32_t>{5, 10}));

    // Above 2000 ft the step on tick 15 makes the phase airborne: next sample on tick 25.
    Fly({.radioAltitude = 2500});
    EXPECT_EQ(SampledTicks(*this, 40), (std::vector<std::uint32_t>{15, 25, 50}));
    EXPECT_EQ(monitorState->phase, PhaseAirborne);

    monitorState->phase = PhaseFinal;
    Fly({.radioAltitude = 1500});
    EXPECT_EQ(SampledTicks(*this, 3), (std::vector<std::uint32_t>{51, 52, 53}));
}

TEST_F(MonitorTest, CalloutPlaysOnExactlyItsTick) {
    Start();
    monitorState->phase = PhaseAirborne;  // samples only every 25 ticks
    tickCount = 100;
    ScheduleCallout(6, CalloutFlaps);
    ScheduleCallout(3, CalloutTooHigh);
    ScheduleCallout(3, CalloutTooFast);  // same tick: replaces "Too High"
    Tick(10);
    EXPECT_EQ(heard, (std::vector<Heard>{{103, "Too Fast"}, {106, "Flaps"}}));
    EXPECT_TRUE(CalloutQueue.empty());
}

// With PlaySoundsLocally=1 each requested callout is also played here, from the same file; with
// the default nothing is played here.
TEST_F(MonitorTest, PlaysEachRequestedCalloutLocallyOnlyWhenAsked) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "PlaySoundsLocally=1" : "default");
        ResetProgramState();
        ResetVirtualPlatform();
        ResetLoopback();
        loopback.standIn = &standIn;
        virtualPlatform.executablePath = NarrowToWide(folder + "tarvik");
        heard.clear();
        WriteFile("Tarvik.ini", local ? "[TARV]\nPlaySoundsLocally=1\n" : "[TARV]\n");
        Start();
        monitorState->phase = PhaseAirborne;
        tickCount = 100;
        ScheduleCallout(2, CalloutOnRunway);
        ScheduleCallout(4, CalloutFlaps);
        Tick(5);
        ASSERT_EQ(heard, (std::vector<Heard>{{102, "On Runway"}, {104, "Flaps"}}));
        EXPECT_EQ(virtualPlatform.soundsPlayed,
                  local ? (std::vector<std::string>{folder + "On Runway.wav", folder + "Flaps.wav"})
                        : std::vector<std::string>{});
    }
}

TEST_F(MonitorTest, CalloutScheduledInAStepPlaysInThatTick) {
    WriteFile("r4.csv", "X,090,0.0,0.0,0,90.0,8000,A,150,0,0,0,0\n");
    Start();
    // Taxiing toward the runway's start, off to the side: the move loads the runways on tick 5,
    // the ground step on tick 10 says "Approaching" at once and the number six ticks later.
    Fly({.latitude = 0.0004,
         .longitude = 0.001,
         .heading = 180,
         .groundSpeed = 15,
         .onGround = true});
    Tick(16);
    EXPECT_EQ(heard, (std::vector<Heard>{{10, "Approaching"}, {16, "09"}}));
}

TEST_F(MonitorTest, TimerCallbackInsideATickReturnsAtOnce) {
    Start();
    tickRunning = true;
    Tick(3);
    EXPECT_EQ(tickCount, 0u);
    tickRunning = false;
    Tick();
    EXPECT_EQ(tickCount, 1u);
}

TEST_F(MonitorTest, ModalMessageBoxInsideATickHoldsTheTicks) {
    Start();
    std::uint32_t ticksWhileShown = 0;
    virtualPlatform.onMessageBox = [&](const std::wstring&) {
        FireVirtualTimer();  // the message box's own loop delivers the timer
        ticksWhileShown = tickCount;
    };
    virtualPlatform.dialogAnswers.push_back(std::nullopt);                    // Cancel once,
    virtualPlatform.dialogAnswers.push_back(NarrowToWide(folder + "x.csv"));  // then a file
    WriteFile("x.csv", "");
    Fly({.groundSpeed = 5, .onGround = true});
    Tick(5);
    EXPECT_EQ(ticksWhileShown, 5u);
    EXPECT_EQ(virtualPlatform.messageBoxes.size(), 2u);
    Tick();
    EXPECT_EQ(tickCount, 6u);
}

TEST_F(MonitorTest, ShutDownStopsTheTimerThenClosesTheLink) {
    const std::uintptr_t timer = StartMonitor();
    StopMonitor(timer);
    EXPECT_FALSE(linkConnected);
    EXPECT_EQ(loopback.mappingsLive, 0u);
    EXPECT_FALSE(FireVirtualTimer());
}

// The link is given up only when the simulator has gone: its window destroyed (at the first
// failed sample), or LinkLostAfterFailedSamples samples in a row failing with the window still
// there. A simulator that answers within the retries, or fails a sample now and then, keeps it.
TEST_F(MonitorTest, LinkIsLostOnlyWhenTheSimulatorHasGone) {
    const struct {
        const char* name;
        std::function<void(int sample)> beforeSample;  // samples counted from 1
        int lostAtSample;                              // 0: never
    } cases[] = {
        {"answers within the retries: 8 of the 9 tries of every sample time out",
         [](int) { loopback.faults.failingSends = 8; }, 0},
        {"two samples in a row fail, then one is answered, again and again",
         [](int sample) { loopback.faults.failingSends = sample % 3 == 0 ? 0 : 9; }, 0},
        {"three samples in a row fail while the window is there",
         [](int sample) { loopback.faults.failingSends = sample >= 2 ? 9 : 0; }, 4},
        {"three samples in a row answered as not processed",
         [](int sample) {
             if (sample >= 3) {
                 loopback.faults.answer = 0;
             }
         },
         5},
        {"the window has gone",
         [](int sample) {
             if (sample == 2) {
                 loopback.standIn = nullptr;
             }
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        Fly({.onGround = true});  // parked: a sample every second
        int lostAt = 0;
        for (int sample = 1; sample <= 8 && lostAt == 0; ++sample) {
            c.beforeSample(sample);
            Tick(5);
            if (!linkConnected) {
                lostAt = sample;
            }
        }
        EXPECT_EQ(lostAt, c.lostAtSample);
        EXPECT_EQ(virtualPlatform.statusTexts.back(),
                  lostAt != 0 ? L"Waiting for connection with FS..." : L"Connected with FS!");
        EXPECT_EQ(loopback.mappingsLive, lostAt != 0 ? 0u : 1u) << "a lost link is closed";
    }
}

// The simulator closed mid-flight and started again: the status line goes back to waiting, the
// old flight is forgotten at once (a callout still waiting is never played), the samples try to
// connect once a second, and the simulator started anew is a new flight from the start.
TEST_F(MonitorTest, ASimulatorStartedAgainIsANewFlight) {
    WriteFile("r4.csv", "X,090,0.0,0.0,0,90.0,8000,A,150,0,0,0,0\n");
    WriteFile("Tarvik.ini", "[TARV]\nMaxTouchdownDistance=1234\n");
    Start();
    Fly({.latitude = 0.0004,
         .longitude = 0.001,
         .heading = 180,
         .groundSpeed = 15,
         .onGround = true});
    Tick(12);  // runways loaded on tick 5, "Approaching" on 10, the number due on 16
    ASSERT_EQ(RunwayList.size(), 1u);
    ASSERT_FALSE(CalloutQueue.empty());
    // As if the aircraft had landed there: a runway of its own, a warning said, a report due.
    advisoryState.currentRunway = &RunwayList.front();
    advisoryState.advisoryFlags = FlagOnTaxiwayAnnounced;
    advisoryState.landingReport.verticalSpeed = -300;

    loopback.standIn = nullptr;  // the simulator is closed
    Tick(3);
    EXPECT_FALSE(linkConnected);
    EXPECT_EQ(virtualPlatform.statusTexts.back(), L"Waiting for connection with FS...");
    EXPECT_EQ(loopback.mappingsLive, 0u);
    EXPECT_EQ(loopback.atomsLive, 0u);
    EXPECT_EQ(monitorState->phase, PhaseStartup);
    EXPECT_EQ(monitorState->settings.MaxTouchdownDistance, 1234) << "the settings stay";
    EXPECT_TRUE(RunwayList.empty());
    EXPECT_TRUE(CalloutQueue.empty());
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
    EXPECT_EQ(advisoryState.advisoryFlags, 0u);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
    EXPECT_EQ(aircraftState.groundSpeed, 0);
    EXPECT_EQ(aircraftState.latitude, 0.0);
    EXPECT_EQ(tickCount, 15u) << "the tick count goes on";

    virtualPlatform.statusTexts.clear();
    Tick(6);
    EXPECT_EQ(virtualPlatform.statusTexts,
              std::vector<std::wstring>{L"Waiting for connection with FS..."})
        << "one try a second (tick 20)";
    loopback.standIn = &standIn;  // started again, with the aircraft where it was
    Tick(15);
    EXPECT_EQ(virtualPlatform.statusTexts,
              (std::vector<std::wstring>{L"Waiting for connection with FS...",
                                         L"Waiting for connection with FS...",
                                         L"Connected with FS!", L"Updated 1 runways."}));
    EXPECT_EQ(heard, (std::vector<Heard>{{10, "Approaching"}, {30, "Approaching"}, {36, "09"}}))
        << "the new flight as from program start: runways on tick 25, then the announcement";
}

TEST_F(MonitorTest, BuildPathRefusesWhatDoesNotFit) {
    EXPECT_STREQ(BuildPath("/a/", "b", ".wav"), "/a/b.wav");
    const std::string longFolder(250, 'f');
    EXPECT_EQ(BuildPath(longFolder.c_str(), "Short Runway", ".wav"), nullptr);
    EXPECT_STREQ(pathBuffer, "");
    EXPECT_STREQ(BuildPath(longFolder.c_str(), "r4.csv", ""), (longFolder + "r4.csv").c_str());
    EXPECT_EQ(BuildPath("", "r4.csv", ""), nullptr);  // program folder unknown
}

TEST_F(MonitorTest, CalloutWhosePathDoesNotFitIsNotRequested) {
    // A folder of 245 characters: "Flaps.wav" fits in 259, "1200m Remaining.wav" does not.
    const std::string longFolder = folder + std::string(244 - folder.size(), 'd') + "/";
    std::filesystem::create_directories(longFolder);
    virtualPlatform.executablePath = NarrowToWide(longFolder + "tarvik");
    Start();
    monitorState->phase = PhaseAirborne;
    ScheduleCallout(1, CalloutFlaps);
    ScheduleCallout(2, CalloutMetresOffset + CalloutRemaining4000);
    Tick(3);
    EXPECT_EQ(heard, (std::vector<Heard>{{1, "Flaps"}}));
    EXPECT_TRUE(CalloutQueue.empty());
}

TEST_F(MonitorTest, ProgramFolderThatDoesNotFitIsNotUsed) {
    virtualPlatform.executablePath = NarrowToWide(folder + std::string(270, 'x') + "/tarvik");
    InitProgramDir();
    EXPECT_STREQ(programDir, "");
}

// What must fit is the folder's narrow text, in bytes: a folder of "é" (two bytes each in UTF-8)
// fills the 260 bytes with half as many characters.
TEST_F(MonitorTest, ProgramFolderIsMeasuredInBytesNotCharacters) {
    for (const std::size_t bytes : {259u, 260u}) {  // with the trailing separator
        std::string name;
        while (folder.size() + name.size() + 1 < bytes) {
            name += folder.size() + name.size() + 2 < bytes ? "\xC3\xA9" : "x";
        }
        const std::string expected = folder + name + "/";
        ASSERT_EQ(expected.size(), bytes);
        const std::wstring wide = NarrowToWide(expected + "tarvik");
        ASSERT_LT(wide.size(), PathBufferSize - 40);  // far fewer characters
        virtualPlatform.executablePath = wide;
        InitProgramDir();
        EXPECT_STREQ(programDir, bytes < PathBufferSize ? expected.c_str() : "") << bytes;
    }
}

}  // namespace
