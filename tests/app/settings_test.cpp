// The settings from "Tarvik.ini": defaults, overrides, and what is not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/program.h"
#include "base/settings.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/support/test_world.h"

namespace {

using SettingsTest = TestWorld;

struct SettingsCase {
    const char* name;
    const char* ini;  // null: no file
    AdvisorySettings expected;
};

AdvisorySettings With(void (*change)(AdvisorySettings&)) {
    AdvisorySettings settings;
    change(settings);
    return settings;
}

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
    {"AllNine",
     "; thresholds\n[tarv]\nMinTakeoffRunwayLength = 5000\nMinLandingRunwayLength=4500\n"
     "MinTakeoffFlaps=2\nMinLandingFlaps=3\nUnitInMeters=0\nExtendedHoldOnRunwayTime=90\n"
     "ExtendedHoldOnRunwayRepeatTime=45\nMaxTouchdownDistance=2500\nMaxApproachGroundSpeed=-1\n",
     {5000, 4500, 2, 3, false, 90, 45, 2500, -1}},
};

std::string ReadSample(const std::string& name) {
    std::ifstream file(std::string(TARVIK_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(SettingsTest, ReadsEachKeyOrItsDefault) {
    std::vector<SettingsCase> cases(std::begin(settingsCases), std::end(settingsCases));
    // The sample files of the package and the demo hold the defaults.
    const std::string dist = ReadSample("dist/Tarvik.ini");
    const std::string demo = ReadSample("demo/Tarvik.ini");
    ASSERT_NE(dist.find("RecordFlights=0"), std::string::npos);
    cases.push_back({"DistSample", dist.c_str(), {}});
    cases.push_back({"DemoSample", demo.c_str(), {}});
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder + "Tarvik.ini");
        if (c.ini != nullptr) {
            WriteFile("Tarvik.ini", c.ini);
        }
        monitorState.reset();
        InitProgramDir();
        LoadSettings();
        const AdvisorySettings& got = monitorState->settings;
        EXPECT_EQ(got.MinTakeoffRunwayLength, c.expected.MinTakeoffRunwayLength);
        EXPECT_EQ(got.MinLandingRunwayLength, c.expected.MinLandingRunwayLength);
        EXPECT_EQ(got.MinTakeoffFlaps, c.expected.MinTakeoffFlaps);
        EXPECT_EQ(got.MinLandingFlaps, c.expected.MinLandingFlaps);
        EXPECT_EQ(got.UnitInMeters, c.expected.UnitInMeters);
        EXPECT_EQ(got.ExtendedHoldOnRunwayTime, c.expected.ExtendedHoldOnRunwayTime);
        EXPECT_EQ(got.ExtendedHoldOnRunwayRepeatTime, c.expected.ExtendedHoldOnRunwayRepeatTime);
        EXPECT_EQ(got.MaxTouchdownDistance, c.expected.MaxTouchdownDistance);
        EXPECT_EQ(got.MaxApproachGroundSpeed, c.expected.MaxApproachGroundSpeed);
        EXPECT_EQ(got.RecordFlights, c.expected.RecordFlights);
        EXPECT_EQ(monitorState->phase, 0);
    }
}

TEST_F(SettingsTest, ReadOnceAtStartUp) {
    WriteFile("Tarvik.ini", "[TARV]\nMaxApproachGroundSpeed=150\n");
    Start();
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
    ASSERT_EQ(std::string(programDir), longFolder);
    LoadSettings();
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 1);
}

}  // namespace
