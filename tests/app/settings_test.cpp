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

// Checks how Tarvik.ini becomes AdvisorySettings, mostly through a table of file texts and the
// settings each should give. A fixture test writes or copies the file into its own folder, calls
// InitProgramDir to find that folder and then LoadSettings, which needs it to build the path, and
// reads monitorState. An expected value of {} stands for the defaults built into the struct. The
// notices about section headers are checked on text alone, with no file or program state.
struct SettingsCase {
    const char* name;
    const char* ini;  // null: no file
    AdvisorySettings expected;
};

// Starts from the defaults, so a row states only what its file changes, and any other field that
// moves fails the comparison. The plain function pointer takes only lambdas that capture nothing.
AdvisorySettings With(void (*change)(AdvisorySettings&)) {
    AdvisorySettings settings;
    change(settings);
    return settings;
}

// PlaySoundsLocallyZero also sets UnitInMeters: a 0 alone would look the same as a file never
// read. AllNine uses a lower-case header and blanks around "=", and its -1 must be stored as
// given, not replaced by the default. Its expected values go by field position and leave the last
// two fields, PlaySoundsLocally and RecordFlights, at their defaults.
const SettingsCase settingsCases[] = {
    {"NoFile", nullptr, {}},
    {"OnlyUnitInMeters", "[TARV]\nUnitInMeters=1\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
    {"UnitInMetersTwoIsTrue", "[TARV]\nUnitInMeters=2\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
    {"RecordFlightsOn", "[TARV]\nRecordFlights=1\n",
     With([](AdvisorySettings& s) { s.RecordFlights = true; })},
    {"OtherSectionIgnored", "[OTHER]\nMinTakeoffFlaps=5\nMaxTouchdownDistance=9\n", {}},
    {"ByteOrderMarkBeforeTheFirstHeader", "\xEF\xBB\xBF[TARV]\r\nUnitInMeters=1\r\n",
     With([](AdvisorySettings& s) { s.UnitInMeters = true; })},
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

// Compares field by field so that a failure names the setting. A field added to AdvisorySettings
// needs a line here, or no test using this helper will notice it.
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
        // The folder is shared by all rows, so a file left by the row before would be read by one
        // whose ini is null. Removing a file that is not there is no error.
        std::filesystem::remove(folder + "Tarvik.ini");
        if (c.ini != nullptr) {
            WriteFile("Tarvik.ini", c.ini);
        }
        // Drops the settings of the row before, so that a load that changed nothing could not pass
        // on old values.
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
        // Without overwrite_existing the second round would fail, as the first sample is already
        // there under the same name.
        std::filesystem::copy_file(TARVIK_SOURCE_DIR + std::string(sample), folder + "Tarvik.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        InitProgramDir();
        LoadSettings();
        ExpectSettings(monitorState->settings, {});
    }
}

TEST_F(SettingsTest, ReadOnceAtStartUp) {
    WriteFile("Tarvik.ini", "[TARV]\nMaxApproachGroundSpeed=150\n");
    Start();
    WriteFile("Tarvik.ini", "[TARV]\nMaxApproachGroundSpeed=120\n");
    // 30 ticks cover several samples of the aircraft, enough for a reread to show if sampling
    // caused one.
    Tick(30);
    EXPECT_EQ(monitorState->settings.MaxApproachGroundSpeed, 150);
}

// A line starting with '[' that is no header of a section the program reads is said, with the
// header it is close to; the headers it reads, however written, are not.
TEST(SectionHeaders, UnknownOrBrokenHeadersAreSaidWithTheirLine) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> notices;
    } cases[] = {
        {"the headers read",
         "\xEF\xBB\xBF[TARV]\r\nA=1\r\n[Callouts]\n[ callouts ]\n  [tarv]\t\n[Callouts] ; mine\n"
         "[Aircraft Cessna 172P Skyhawk]\n[AIRCRAFT  Boeing 737]\n[Aircraft ]\n",
         {}},
        {"comments and keys are no headers", "; [Callouts\n# [x]\nKey=[1]\n", {}},
        {"no closing bracket",
         "[TARV]\nA=1\n[Callouts\r\nFlaps=0\n",
         {"'[Callouts' on line 3 lacks its ']': the section is not read"}},
        {"close to a known one",
         "[Call outs]\n[Callout]\n[TRAV]\n[Tarv1]\n[aircraft_cessna]\n[Aircraft]\n",
         {"unknown section '[Call outs]' on line 1, not read (meant [Callouts]?)",
          "unknown section '[Callout]' on line 2, not read (meant [Callouts]?)",
          "unknown section '[TRAV]' on line 3, not read (meant [TARV]?)",
          "unknown section '[Tarv1]' on line 4, not read (meant [TARV]?)",
          "unknown section '[aircraft_cessna]' on line 5, not read (meant [Aircraft ...]?)",
          "unknown section '[Aircraft]' on line 6, not read (meant [Aircraft ...]?)"}},
        {"far from every known one",
         "[OTHER]\n[Taxi]\n[]\n",
         {"unknown section '[OTHER]' on line 1, not read",
          "unknown section '[Taxi]' on line 2, not read",
          "unknown section '[]' on line 3, not read"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SectionHeaderNotices(c.text), c.notices) << c.name;
    }
}

TEST_F(SettingsTest, FolderTooLongForTheIniPathGivesDefaults) {
    // The folder fits, the folder and "Tarvik.ini" do not: the file is not read, not even as a
    // cut path naming another file.
    const std::string longFolder = folder + std::string(252 - folder.size(), 'd') + "/";
    // The folder is 253 bytes with its separator. "Tarvik.ini" adds 10 and makes 263, more than
    // the 259 that fit in the 260-byte path buffer beside the closing zero.
    std::filesystem::create_directories(longFolder);
    std::ofstream(longFolder + "Tarvik.in") << "[TARV]\nMinTakeoffFlaps=7\n";
    virtualPlatform.executablePath = NarrowToWide(longFolder + "tarvik");
    InitProgramDir();
    // Makes sure that the folder itself was accepted; with an unknown folder the defaults would
    // appear for another reason.
    ASSERT_EQ(std::string(programDir), longFolder);
    LoadSettings();
    // 1 is the built-in default.
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 1);
}

}  // namespace
