// Settings per aircraft: which section a title picks, what its lines give, the title read from
// the simulator, the status line, and a new flight in another aircraft.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/aircraft_sample.h"
#include "standin/sim_standin.h"
#include "tests/support/test_world.h"

namespace {

using AircraftSettingsTest = TestWorld;

std::vector<AircraftSection> Sections(const std::vector<std::string>& names) {
    std::vector<AircraftSection> sections;
    std::vector<std::string> notices;
    for (const std::string& name : names) {
        sections.push_back(ParseAircraftSection(name, {}, notices));
    }
    return sections;
}

// One row of the match table; expected counts from 0 in the order of sections, so a row can tell
// which of several fitting sections was picked.
struct MatchCase {
    const char* name;
    std::vector<std::string> sections;  // the words of each, in the file's order
    std::string title;
    int expected;  // the index of the section that applies; -1: [TARV]
};

const std::string Skyhawk = "Cessna C172P Skyhawk (1981 model) [c172p]";

// Matching is by substring, word by word. "Cessna 152" gives -1 because "152" is nowhere in the
// Skyhawk title, although "Cessna" is; "172" fits inside "C172P". With "Boeing", "Cessna", "172"
// the answer is 1: index 0 fails, and index 2 would fit too but comes later. The 256-byte row has
// its "zzz" in the last three bytes, so losing even one byte of the title would turn its 1 into
// -1.
const MatchCase matchCases[] = {
    {"OneWord", {"Cessna"}, Skyhawk, 0},
    {"EveryWordMustAppear", {"Cessna 152"}, Skyhawk, -1},
    {"WordsInAnyOrder", {"Skyhawk Cessna"}, Skyhawk, 0},
    {"PartOfALongerWord", {"172"}, Skyhawk, 0},
    {"TheIdInBrackets", {"c172p"}, Skyhawk, 0},
    {"CaseIgnored", {"CESSNA skyHAWK"}, Skyhawk, 0},
    {"TheFirstThatMatchesWins", {"Boeing", "Cessna", "172"}, Skyhawk, 1},
    {"TheFirstInTheFileEvenWhenALaterOneSaysMore", {"Cessna", "Cessna Skyhawk"}, Skyhawk, 0},
    {"NoneMatches", {"Boeing 737", "Airbus"}, Skyhawk, -1},
    {"NoSections", {}, Skyhawk, -1},
    {"EmptyTitle", {"Cessna", "a"}, "", -1},
    {"BlanksBetweenWordsDoNotCount", {"  Boeing    737  "}, "Boeing 737-800", 0},
    {"ATitleOf256BytesWithoutItsZero", {"Cessna", "zzz"}, std::string(253, 'x') + "zzz", 1},
};

TEST(AircraftMatch, TheFirstSectionWhoseWordsAllAppearInTheTitle) {
    for (const MatchCase& c : matchCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchAircraftSection(Sections(c.sections), c.title), c.expected);
    }
}

// The lines mix good values with each kind of bad one. A bad value or an unknown key costs only
// its own line: the lines after it still count, and the [TARV] value stands in for it.
TEST(AircraftSection, TakesTheNineKeysAndNamesWhatIsWrong) {
    std::vector<std::string> notices;
    // A key is matched without regard to case and may have blanks around its "=", a trailing ";
    // Vref 65 kt" is dropped from the value, and 2 counts as true. 99999999999 is all digits but
    // beyond 32 bits, so it is reported like "ten". RecordFlights is a key of [TARV] only and is
    // unknown here.
    const AircraftSection section = ParseAircraftSection(
        "Cessna 172",
        {"minTakeoffFlaps = 0", "MinTakeoffFlaps=5", "MaxApproachGroundSpeed=90 ; Vref 65 kt",
         "; a comment", "UnitInMeters=2", "MinLandingFlaps=ten", "MaxTouchdownDistance=-300",
         "MinLandingRunwayLength=99999999999", "TooSlow=1", "RecordFlights=1", "# also"},
        notices);
    EXPECT_EQ(section.words, (std::vector<std::string>{"cessna", "172"}));
    // Filled by position, so the order must follow the fields of AdvisorySettings. The values
    // differ from those the section gives, so each check below shows which source won.
    const AdvisorySettings fromTarv{5000, 4500, 2, 3, false, 90, 45, 2500, 165};
    const AdvisorySettings got = SettingsForAircraft(fromTarv, &section);
    // Zero is a value like any other here: it replaces the 2 of [TARV] and is not taken as "not
    // set".
    EXPECT_EQ(got.MinTakeoffFlaps, 0);  // the first line of a key wins
    EXPECT_EQ(got.MaxApproachGroundSpeed, 90);
    EXPECT_TRUE(got.UnitInMeters);
    EXPECT_EQ(got.MaxTouchdownDistance, -300);
    // What the section does not name, or names wrongly, keeps [TARV]'s.
    EXPECT_EQ(got.MinLandingFlaps, 3);
    EXPECT_EQ(got.MinLandingRunwayLength, 4500);
    EXPECT_EQ(got.MinTakeoffRunwayLength, 5000);
    EXPECT_EQ(got.ExtendedHoldOnRunwayTime, 90);
    EXPECT_EQ(got.ExtendedHoldOnRunwayRepeatTime, 45);
    // The whole list is compared, in the order of the lines, so this also shows that the repeated
    // key and the two comment lines give no notice.
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  "[Aircraft Cessna 172] MinLandingFlaps=ten is not a whole number, [TARV]'s used",
                  "[Aircraft Cessna 172] MinLandingRunwayLength=99999999999 is not a whole "
                  "number, [TARV]'s used",
                  "[Aircraft Cessna 172] unknown key 'TooSlow'",
                  "[Aircraft Cessna 172] unknown key 'RecordFlights'"}));
    // A null section is how "no section applies" is passed; the settings of [TARV] come back as
    // they are.
    const AdvisorySettings alone = SettingsForAircraft(fromTarv, nullptr);
    EXPECT_EQ(alone.MinTakeoffFlaps, 2);
}

// The word Aircraft, in any case, must be followed by a blank and a name. The name is trimmed at
// both ends, so "aircraft  Boeing " gives "Boeing", while "AircraftCessna" has no blank and is no
// aircraft section.
TEST(AircraftSection, NamedByTheHeadersThatBeginWithAircraft) {
    EXPECT_EQ(AircraftSectionName("Aircraft Cessna 172"), "Cessna 172");
    EXPECT_EQ(AircraftSectionName("aircraft  Boeing "), "Boeing");
    EXPECT_EQ(AircraftSectionName("Aircraft"), std::nullopt);
    EXPECT_EQ(AircraftSectionName("AircraftCessna"), std::nullopt);
    EXPECT_EQ(AircraftSectionName("TARV"), std::nullopt);
}

// Each aircraft section names one valid key that the other leaves out, so a value carried over
// from the wrong section shows. Flaps is no key of an aircraft section and is there to raise a
// notice.
const char* const Ini =
    "[TARV]\n"
    "MinTakeoffFlaps=2\n"
    "[Callouts]\n"
    "Volume=50\n"
    "[Aircraft Cessna]\n"
    "MinTakeoffFlaps=0\n"
    "Flaps=1\n"
    "[Aircraft Boeing 737]\n"
    "MaxApproachGroundSpeed=160\n";

TEST_F(AircraftSettingsTest, TheTitleServedPicksTheSectionAndTheStatusLineSaysSo) {
    WriteFile("Tarvik.ini", Ini);
    ServeAircraftTitle(standIn, Skyhawk);
    Start();
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 0);
    // Neither [TARV] nor [Aircraft Cessna] names this key, so the built-in default of 165 comes
    // through both.
    EXPECT_EQ(monitorState->settings.MaxApproachGroundSpeed, 165);
    const std::wstring told =
        L"Connected with FS! Cessna C172P Skyhawk (1981 model) [c172p]: settings of "
        L"[Aircraft Cessna]";
    // The notice does not replace the status line: it is appended to the text already shown, so
    // the chosen section stays readable.
    EXPECT_EQ(virtualPlatform.statusTexts,
              (std::vector<std::wstring>{
                  L"Waiting for connection with FS...", L"Connected with FS!", told,
                  told + L" Tarvik.ini: [Aircraft Cessna] unknown key 'Flaps'"}));
    // Standard error gets the line about the title once, without the notice.
    EXPECT_EQ(virtualPlatform.standardError, std::vector<std::wstring>{told});
}

TEST_F(AircraftSettingsTest, NoTitleOrNoMatchIsTarvAlone) {
    WriteFile("Tarvik.ini", Ini);
    Start();  // the stand-in serves no title
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 2);
    EXPECT_EQ(virtualPlatform.statusTexts.at(2),
              L"Connected with FS! no aircraft title: settings of [TARV]");
    // A second program start within one test: the resets drop the state and recorded texts of the
    // first, and the executable path is set again so that the same Tarvik.ini is found.
    ResetProgramState();
    ResetVirtualPlatform();
    virtualPlatform.executablePath = NarrowToWide(folder + "tarvik");
    ServeAircraftTitle(standIn, "Airbus A320");
    Start();
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 2);
    EXPECT_EQ(virtualPlatform.statusTexts.at(2),
              L"Connected with FS! Airbus A320: settings of [TARV]");
}

TEST_F(AircraftSettingsTest, ATitleOf256BytesWithoutItsZeroIsReadWhole) {
    WriteFile("Tarvik.ini", "[Aircraft zzz]\nMinLandingFlaps=4\n");
    const std::string title = std::string(253, 'x') + "zzz";
    // The served text runs on past 256 bytes, so the reader must stop at the field's end without a
    // zero to stop it. The section matches only if the last three bytes arrive.
    ServeAircraftTitle(standIn, title + "beyond the field");
    Start();
    EXPECT_EQ(aircraftSettings.title, title);
    EXPECT_EQ(monitorState->settings.MinLandingFlaps, 4);
}

TEST_F(AircraftSettingsTest, ControlCharactersOfATitleAreNotPassedOn) {
    WriteFile("Tarvik.ini", "[Aircraft Cessna]\n");
    ServeAircraftTitle(standIn, "Cessna\n\x1b[2J");
    Start();
    // The newline and the escape character become one "?" each; the printable "[2J" after them
    // stays.
    EXPECT_EQ(aircraftSettings.title, "Cessna??[2J");
}

TEST_F(AircraftSettingsTest, ANewFlightInAnotherAircraftTakesItsSection) {
    WriteFile("Tarvik.ini", Ini);
    WriteFile("r4.csv", "TEST,091,47.000000,8.000000,1400,90.0,10000,ASP,150,0.0,N,N,0\n");
    ServeAircraftTitle(standIn, Skyhawk);
    // Standing still at ground speed 0, the aircraft has not begun a flight yet.
    Fly({47.0, 7.99, 90, 0, 0, true});
    Start();
    Tick(5);
    Fly({47.0, 7.99, 90, 10, 0, true});  // the first movement: a flight, in the same aircraft
    Tick(5);
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 0);
    EXPECT_EQ(virtualPlatform.statusTexts.back(), L"Updated 1 runways.");
    ServeAircraftTitle(standIn, "Boeing 737-800");
    Tick(5);  // no new flight: the title is not read
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 0);
    // 0.3 degrees of latitude at 60 NM each make the 18 NM.
    Fly({47.3, 7.99, 90, 10, 0, true});  // 18 NM away: a new flight
    Tick(5);
    // Back to the 2 of [TARV], not the Cessna's 0: the new section is laid over [TARV] again, not
    // over the settings of the aircraft before.
    EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, 2);
    EXPECT_EQ(monitorState->settings.MaxApproachGroundSpeed, 160);
    EXPECT_EQ(virtualPlatform.statusTexts.back(),
              L"Connected with FS! Boeing 737-800: settings of [Aircraft Boeing 737]");
}

TEST_F(AircraftSettingsTest, ReadOnlyWithAircraftSections) {
    WriteFile("Tarvik.ini", "[TARV]\nMinTakeoffFlaps=2\n[Callouts]\nVolume=50\n");
    ServeAircraftTitle(standIn, Skyhawk);
    Start();
    EXPECT_FALSE(aircraftSettings.titleRead);
    EXPECT_EQ(virtualPlatform.statusTexts.back(), L"Connected with FS!");
    EXPECT_TRUE(virtualPlatform.standardError.empty());
}

// The sample Tarvik.ini's three example sections, their ";" removed, read without a notice and
// serve the titles they are written for.
TEST_F(AircraftSettingsTest, TheSampleSectionsServeTheirAircraft) {
    std::ifstream sample(TARVIK_SOURCE_DIR + std::string("/dist/Tarvik.ini"));
    std::string line;
    std::string ini;
    bool inBlock = false;
    while (std::getline(sample, line)) {
        // Each "---- Your" heading opens or closes the block, so examples under other headings are
        // left out.
        if (line.find("---- Your") != std::string::npos) {
            inBlock = line.find("Your aircraft") != std::string::npos;
        }
        // Keeps commented-out headers and keys but not prose. In "; MinTakeoffFlaps=0" the "="
        // comes before any blank (find gives npos, the largest value), so it is kept; a sentence
        // has a blank before any "=" and is dropped.
        if (inBlock && line.starts_with("; ") && line.size() > 2 &&
            (line[2] == '[' ||
             (std::isupper(static_cast<unsigned char>(line[2])) != 0 &&
              line.find('=') != std::string::npos && line.find(' ', 2) > line.find('=')))) {
            ini += line.substr(2) + "\n";
        }
    }
    WriteFile("Tarvik.ini", ini);
    InitProgramDir();
    LoadSettings();
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // element.
    EXPECT_TRUE(aircraftSettings.notices.empty()) << aircraftSettings.notices.front();
    ASSERT_EQ(aircraftSettings.sections.size(), 3u) << ini;
    const struct {
        const char* title;
        int section;
        std::int32_t minTakeoffFlaps;
    } titles[] = {
        {"Cessna Skyhawk 172SP Paint1", 0, 0},
        {"Cessna 172P Skyhawk (1982) [c172p]", 0, 0},
        {"ATR 72-600 Air Tahiti", 1, 8000},
        {"Boeing 737-800 Paint1", 2, 2000},
        {"Boeing 747-400", -1, 1},
    };
    // The rows run on one state: the last, 747, must return to the default 1 after the 737 had set
    // 2000.
    for (const auto& t : titles) {
        SCOPED_TRACE(t.title);
        EXPECT_EQ(MatchAircraftSection(aircraftSettings.sections, t.title), t.section);
        ApplyAircraftTitle(t.title);
        EXPECT_EQ(monitorState->settings.MinTakeoffFlaps, t.minTakeoffFlaps);
    }
}

}  // namespace
