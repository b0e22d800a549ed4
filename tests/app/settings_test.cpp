// The settings from "Tarvik.ini": defaults, overrides, and what is not read.
#include "base/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/program.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/support/test_world.h"

namespace {

using SettingsTest = TestWorld;

// One ini text and the settings it must give. A null text means that no file is written at all.
struct SettingsCase {
    const char* name;
    const char* ini;  // null: no file
    AdvisorySettings expected;
};

// Starts from the defaults and changes only what a row is about, so the rows need not repeat the
// default values. The lambdas capture nothing, which lets them convert to a plain function
// pointer.
AdvisorySettings With(void (*change)(AdvisorySettings&)) {
    AdvisorySettings settings;
    change(settings);
    return settings;
}

// The last row fills the settings by position, so its values must stay in the order of the
// members; the two it leaves out keep their defaults. The row with PlaySoundsLocally=0 also sets
// UnitInMeters, which shows that the file was read and the 0 taken from it.
const SettingsCase settingsCases[] = {
    {"NoFile", nullptr, {}},
    {"OnlyUnitInMeters", "[TARV]\nUnitInMeters=1\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
    {"UnitInMetersTwoIsTrue", "[TARV]\nUnitInMeters=2\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
    {"RecordFlightsOn", "[TARV]\nRecordFlights=1\n",
     With([](AdvisorySettings& s) { s.RecordFlights = true; })},
    {"OtherSectionIgnored", "[OTHER]\nMinTakeoffFlaps=5\nMaxTouchdownDistance=9\n", {}},
    {"RepeatTimeZeroAccepted", "[TARV]\nExtendedHoldOnRunwayRepeatTime=0\n",
     With([](AdvisorySettings& s) { s.ExtendedHoldOnRunwayRepeatTime = 0; })},
    {"PlaySoundsLocally", "[TARV]\nPlaySoundsLocally=1\n",
     With([](AdvisorySettings& s) { s.PlaySoundsLocally = true; })},
    {"PlaySoundsLocallyZero", "[TARV]\nPlaySoundsLocally=0\nUnitInMeters=1\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
    {"AllNine",
     "; thresholds\n[tarv]\nMinTakeoffRunwayLength = 5000\nMinLandingRunwayLength=4500\n"
     "MinTakeoffFlaps=2\nMinLandingFlaps=3\nUnitInMeters=0\nExtendedHoldOnRunwayTime=90\n"
     "ExtendedHoldOnRunwayRepeatTime=45\nMaxTouchdownDistance=2500\nMaxApproachGroundSpeed=-1\n",
     {5000, 4500, 2, 3, false, 90, 45, 2500, -1}},
};

// Compares member by member so that a failure names the setting. A new setting needs a line here,
// or a wrong value goes unnoticed.
void ExpectSettings(const AdvisorySettings& got, const AdvisorySettings& expected) {
    EXPECT_EQ(got.MinTakeoffRunwayLength, expected.MinTakeoffRunwayLength);
    EXPECT_EQ(got.MinLandingRunwayLength, expected.MinLandingRunwayLength);
    EXPECT_EQ(got.MinTakeoffFlaps, expected.MinTakeoffFlaps);
    EXPECT_EQ(got.MinLandingFlaps, expected.MinLandingFlaps);
    EXPECT_EQ(got.UnitInMeters, expected.UnitInMeters);
    EXPECT_EQ(got.ExtendedHoldOnRunwayTime, expected.ExtendedHoldOnRunwayTime);
    EXPECT_EQ(got.ExtendedHoldOnRunwayRepeatTime, expected.ExtendedHoldOnRunwayRepeatTime);
    EXPECT_EQ(got.MaxTouchdownDistance, expected.MaxTouchdownDistance);
    EXPECT_EQ(got.MaxApproachGroundSpeed, expected.MaxApproachGroundSpeed);
    EXPECT_EQ(got.PlaySoundsLocally, expected.PlaySoundsLocally);
    EXPECT_EQ(got.RecordFlights, expected.RecordFlights);
}

TEST_F(SettingsTest, ReadsEachKeyOrItsDefault) {
    for (const SettingsCase& c : settingsCases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the file of the row before has to go or the row without a
        // file would read it. Removing a file that isn't there is no error.
        std::filesystem::remove(folder + "Tarvik.ini");
        if (c.ini != nullptr) {
            WriteFile("Tarvik.ini", c.ini);
        }
        // Drops the values of the row before. The program folder comes next, because LoadSettings
        // looks for the ini file there.
        monitorState.reset();
        InitProgramDir();
        LoadSettings();
        ExpectSettings(monitorState->settings, c.expected);
        EXPECT_EQ(monitorState->phase, 0);
    }
}

// The sample files, the zip's and the demo's, hold the defaults.
TEST_F(SettingsTest, SampleFilesHoldTheDefaults) {
    for (const char* sample : {"/dist/Tarvik.ini", "/demo/Tarvik.ini"}) {
        SCOPED_TRACE(sample);
        std::filesystem::copy_file(TARVIK_SOURCE_DIR + std::string(sample), folder + "Tarvik.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        InitProgramDir();
        LoadSettings();
        // Empty braces give a settings object with nothing but defaults, so a default changed in
        // the code must be changed in both sample files too.
        ExpectSettings(monitorState->settings, {});
    }
}

TEST_F(SettingsTest, ReadOnceAtStartUp) {
    WriteFile("Tarvik.ini", "[TARV]\nMaxApproachGroundSpeed=150\n");
    Start();
    // Rewritten while the program runs: after 30 ticks the value must still be 150, not 120.
    WriteFile("Tarvik.ini", "[TARV]\nMaxApproachGroundSpeed=120\n");
    Tick(30);
    EXPECT_EQ(monitorState->settings.MaxApproachGroundSpeed, 150);
}

TEST_F(SettingsTest, FolderTooLongForTheIniPathGivesDefaults) {
    // The folder fits, the folder and "Tarvik.ini" do not: the file is not read, not even as a
    // cut path naming another file.
    const std::string longFolder = folder + std::string(252 - folder.size(), 'd') + "/";
    std::filesystem::create_directories(longFolder);
    std::ofstream(longFolder + "Tarvik.in") << "[TARV]\nMinTakeoffFlaps=7\n";
    virtualPlatform.executablePath = NarrowToWide(longFolder + "tarvik");
    InitProgramDir();
    // The folder has 253 characters and is accepted; with the 10 of "Tarvik.ini" the path would
    // have 263. Were the folder itself refused, the defaults would appear for another reason and
    // the test would show nothing.
    ASSERT_EQ(std::string(programDir), longFolder);
    LoadSettings();
    // 1 is the default; 7 would mean that the neighbouring file had been read.
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 1);
}

}  // namespace
