// The section "Callouts" of the settings: names, the group of the runway numbers, the volume,
// the voice folder, and what is said about unknown names and bad values.
#include "callouts/callout_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/support/test_world.h"

namespace {

// The runway numbers "00" to "36" with "Left", "Right" and "Center".
std::set<CalloutId> RunwayNumbers() {
    // The words join the numbers here because "Runway Numbers" switches both: 37 numbers and 3
    // words, 40 ids in all.
    std::set<CalloutId> ids{CalloutLeft, CalloutRight, CalloutCenter};
    // A callout's id equals the runway number it speaks ("09=0" in the table gives id 9, "27=0" id
    // 27), so the loop can insert the counter itself. The bound is inclusive because 36 belongs to
    // the group.
    for (CalloutId id = 0; id <= 36; ++id) {
        ids.insert(id);
    }
    return ids;
}

// Takes the set by value, so the caller's set stays as it was. An id that is not in the set is
// ignored by erase.
std::set<CalloutId> Without(std::set<CalloutId> ids, CalloutId id) {
    ids.erase(id);
    return ids;
}

// One row of the table: the lines as they stand under the section's header, then what the parser
// must make of them.
struct SectionCase {
    const char* name;
    // Expected back unchanged in the settings too, with their blanks, comments and bad values.
    std::vector<std::string> lines;
    std::set<CalloutId> turnedOff;
    int volume;
    // The folder as written, after blanks and a trailing comment are cut off. It is not yet joined
    // to the program folder.
    std::string voiceFolder;
    // Compared as a whole list, so the order of the lines counts and a surplus notice fails the
    // row.
    std::vector<std::string> notices;
};

// Follows the key and value in the file's own spelling, joined by "=". A line with no "=" at all,
// "Too Fast", is reported as "Too Fast=", just like one with an empty value.
const std::string NotOnOff = " is not 0 (off) or 1 (on), ignored";
// A refused volume falls back to 100, the same value as when the key is absent. Plain digits are
// not enough: "0050" is refused for its length although it would read as 50.
const std::string NotVolume = " is not a whole number from 0 to 100, 100 used";

// The rows append the two suffixes above while the program starts up. Objects at this level are
// initialized in the order of their definitions, so the suffixes must stay above the table.
const SectionCase sectionCases[] = {
    {"empty", {}, {}, 100, "", {}},
    {"two names", {"Flaps=0", "On Taxiway=0"}, {CalloutFlaps, CalloutOnTaxiway}, 100, "", {}},
    {"case and blanks",
     {"  on taxiway = 0 ", "SHORT RUNWAY\t=\t0"},
     {CalloutOnTaxiway, CalloutShortRunway},
     100,
     "",
     {}},
    {"turned on, as by default", {"Flaps=1", "Unstable=1"}, {}, 100, "", {}},
    {"one runway number", {"09=0", "1200m Remaining=0"}, {9, 47}, 100, "", {}},
    {"the group", {"Runway Numbers=0"}, RunwayNumbers(), 100, "", {}},
    {"a name of its own wins over the group",
     {"Runway Numbers=0", "Left=1"},
     Without(RunwayNumbers(), CalloutLeft),
     100,
     "",
     {}},
    {"... whatever the order",
     {"left=1", "runway numbers=0"},
     Without(RunwayNumbers(), CalloutLeft),
     100,
     "",
     {}},
    {"the group on leaves a name off", {"Runway Numbers=1", "27=0"}, {27}, 100, "", {}},
    {"the first line of a key wins",
     {"Flaps=0", "flaps=1", "Volume=20", "Volume=90"},
     {CalloutFlaps},
     20,
     "",
     {}},
    {"comments",
     {"; Flaps=0", "# Unstable=0", "Too High=0 ; a comment", "Too Fast=0\t; too"},
     {CalloutTooHigh, CalloutTooFast},
     100,
     "",
     {}},
    {"volume", {"Volume = 60"}, {}, 60, "", {}},
    {"volume 0", {"Volume=0"}, {}, 0, "", {}},
    {"volume 100", {"Volume=100"}, {}, 100, "", {}},
    {"voice folder", {"VoiceFolder = Voices/Second "}, {}, 100, "Voices/Second", {}},
    {"voice folder with a comment",
     {"VoiceFolder=C:\\Voices\\Mine ; hers"},
     {},
     100,
     "C:\\Voices\\Mine",
     {}},
    {"unknown names",
     {"Too Slow=0", "Flaps=0", "Runway=0"},
     {CalloutFlaps},
     100,
     "",
     {"unknown callout 'Too Slow'", "unknown callout 'Runway'"}},
    {"bad on and off values",
     {"Flaps=2", "Unstable=off", "Too High=", "Too Fast", "Left=-1", "Deep Landing=0x0"},
     {},
     100,
     "",
     {"Flaps=2" + NotOnOff, "Unstable=off" + NotOnOff, "Too High=" + NotOnOff,
      "Too Fast=" + NotOnOff, "Left=-1" + NotOnOff, "Deep Landing=0x0" + NotOnOff}},
    {"a bad group value", {"Runway Numbers=no"}, {}, 100, "", {"Runway Numbers=no" + NotOnOff}},
    {"a bad value of its own leaves the group's",
     {"Runway Numbers=0", "Left=yes"},
     RunwayNumbers(),
     100,
     "",
     {"Left=yes" + NotOnOff}},
    {"bad volumes", {"Volume=loud"}, {}, 100, "", {"Volume=loud" + NotVolume}},
    {"volume above 100", {"volume=101"}, {}, 100, "", {"volume=101" + NotVolume}},
    {"volume below 0", {"Volume=-5"}, {}, 100, "", {"Volume=-5" + NotVolume}},
    {"volume in percent", {"Volume=50%"}, {}, 100, "", {"Volume=50%" + NotVolume}},
    {"volume too long", {"Volume=0050"}, {}, 100, "", {"Volume=0050" + NotVolume}},
};

TEST(CalloutSection, ReadsNamesGroupsVolumeAndFolder) {
    for (const SectionCase& c : sectionCases) {
        SCOPED_TRACE(c.name);
        // The parser gets the lines alone and opens no file, which is why a voice folder that does
        // not exist raises no notice here.
        const CalloutSettings settings = ParseCalloutSection(c.lines);
        std::set<CalloutId> off;
        // Walks all ids rather than the expected ones, so a callout turned off by mistake shows up
        // in the set as well as one that was missed.
        for (CalloutId id = 0; id < CalloutCount; ++id) {
            if (settings.turnedOff[static_cast<std::size_t>(id)]) {
                off.insert(id);
            }
        }
        EXPECT_EQ(off, c.turnedOff);
        EXPECT_EQ(settings.volumePercent, c.volume);
        EXPECT_EQ(settings.voiceFolder, c.voiceFolder);
        EXPECT_EQ(settings.notices, c.notices);
        EXPECT_EQ(settings.lines, c.lines);
        EXPECT_EQ(settings.voicePath, "");  // looked for only when loaded
    }
}

using CalloutSettingsTest = TestWorld;

// A callout turned off leaves the queue on its tick, neither requested nor played; the others
// are requested, and played here at the section's volume, on their own ticks.
TEST_F(CalloutSettingsTest, TurnedOffCalloutIsNeitherRequestedNorPlayed) {
    // Written before Start, because the settings are read then; both the turned-off callout and
    // the volume of 40 below depend on it.
    WriteFile("Tarvik.ini", "[TARV]\nPlaySoundsLocally=1\n[Callouts]\nFlaps=0\nVolume=40\n");
    Start();
    std::vector<Heard> turnedOff;
    // Records in the same form as `heard`, tick and name, so that the suppressed callout's tick
    // can be checked as well.
    onCalloutTurnedOff = [&turnedOff](CalloutId id) {
        turnedOff.push_back({tickCount, CalloutNames[id]});
    };
    monitorState->phase = PhaseAirborne;  // samples only every 25 ticks
    // A fixed start makes the delays readable as ticks: 2, 4 and 6 fall due on 102, 104 and 106,
    // and six ticks reach just the last of them.
    tickCount = 100;
    ScheduleCallout(2, CalloutOnRunway);
    ScheduleCallout(4, CalloutFlaps);
    ScheduleCallout(6, CalloutUnstable);
    Tick(6);
    EXPECT_EQ(heard, (std::vector<Heard>{{102, "On Runway"}, {106, "Unstable"}}));
    EXPECT_EQ(turnedOff, (std::vector<Heard>{{104, "Flaps"}}));
    EXPECT_EQ(virtualPlatform.soundsPlayed,
              (std::vector<std::string>{folder + "On Runway.wav", folder + "Unstable.wav"}));
    // One entry for each sound played, so two entries also show that "Flaps" made no sound.
    EXPECT_EQ(virtualPlatform.soundVolumes, (std::vector<int>{40, 40}));
    // The turned-off callout must be taken out of the queue on its tick like the others; left
    // behind, it would still be there now.
    EXPECT_TRUE(CalloutQueue.empty());
}

// Each callout of the section played from the voice folder when it has the file, else from the
// program folder: a folder relative to the program folder, or absolute.
TEST_F(CalloutSettingsTest, VoiceFolderWithSomeOfTheSounds) {
    std::filesystem::create_directories(folder + "Voices/Second");
    // Only the presence of the file matters, as the test compares paths and plays nothing; the
    // content need not be a complete sound.
    WriteFile("Voices/Second/Flaps.wav", "RIFF");
    WriteFile("Voices/Second/On Runway.wav", "RIFF");
    std::filesystem::create_directories(folder + "Voices/Second/Unstable.wav");  // not a file
    // Without a trailing slash, with one, and absolute: the three spellings must end in the same
    // path with exactly one slash at its end.
    for (const std::string& written :
         {std::string("Voices/Second"), std::string("Voices/Second/"), folder + "Voices/Second"}) {
        SCOPED_TRACE(written);
        WriteFile("Tarvik.ini", "[Callouts]\nVoiceFolder=" + written + "\n");
        // Called before the settings are loaded, since a relative voice folder is taken from the
        // program folder.
        InitProgramDir();
        LoadCalloutSettings();
        EXPECT_EQ(calloutSettings.voicePath, folder + "Voices/Second/");
        EXPECT_TRUE(calloutSettings.notices.empty());
        EXPECT_EQ(std::string(CalloutSoundPath(CalloutFlaps)), folder + "Voices/Second/Flaps.wav");
        EXPECT_EQ(std::string(CalloutSoundPath(CalloutOnRunway)),
                  folder + "Voices/Second/On Runway.wav");
        // A directory of the right name does not count as the sound, so the program folder is used
        // for this one callout while the others keep the voice folder.
        EXPECT_EQ(std::string(CalloutSoundPath(CalloutUnstable)), folder + "Unstable.wav");
        // The voice folder has no such sound, so this falls back too. The file name has two
        // digits: id 9 becomes "09.wav".
        EXPECT_EQ(std::string(CalloutSoundPath(9)), folder + "09.wav");
    }
}

// A voice folder that is not there, or cannot be used, is said once, and the program folder's
// sounds are played.
TEST_F(CalloutSettingsTest, MissingVoiceFolderIsSaidAndTheProgramFolderUsed) {
    // Exists, but is no folder; it must be reported like a missing one.
    WriteFile("a file", "");
    // The name alone has 260 characters, before the program folder is put in front. No such folder
    // exists either, so the row also shows that the length is reported in preference to the
    // absence.
    const std::string tooLong(260, 'v');
    const struct {
        std::string written;
        std::string notice;
    } cases[] = {
        {"Nowhere", "VoiceFolder=Nowhere: no such folder, the program folder's sounds used"},
        {"a file", "VoiceFolder=a file: no such folder, the program folder's sounds used"},
        {tooLong, "VoiceFolder=" + tooLong +
                      ": its path is too long, the program folder's "
                      "sounds used"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters to keep the long name out of the trace.
        SCOPED_TRACE(c.written.substr(0, 20));
        WriteFile("Tarvik.ini", "[Callouts]\nVoiceFolder=" + c.written + "\nFlaps=0\n");
        InitProgramDir();
        LoadCalloutSettings();
        // An empty path stands for "no voice folder": sounds are then looked up in the program
        // folder.
        EXPECT_EQ(calloutSettings.voicePath, "");
        EXPECT_EQ(calloutSettings.notices, std::vector<std::string>{c.notice});
        EXPECT_TRUE(calloutSettings.turnedOff[CalloutFlaps]) << "the rest of the section holds";
        EXPECT_EQ(std::string(CalloutSoundPath(CalloutOnRunway)), folder + "On Runway.wav");
    }
}

// What is wrong in the section is said once at start, beside the link's state; nothing is said
// when nothing is wrong.
TEST_F(CalloutSettingsTest, NoticesJoinTheStatusLineOnceAtStart) {
    const struct {
        const char* name;
        const char* ini;
        bool simulator;
        // Every text set since the start, in order, and not just the last one.
        std::vector<std::wstring> statusTexts;
    } cases[] = {
        {"nothing wrong",
         "[Callouts]\nFlaps=0\nVolume=10\n",
         true,
         {L"Waiting for connection with FS...", L"Connected with FS!"}},
        {"a typo and a bad volume",
         "[Callouts]\nToo Slow=0\nVolume=loud\n",
         true,
         {L"Waiting for connection with FS...", L"Connected with FS!",
          L"Connected with FS! Tarvik.ini: unknown callout 'Too Slow'; Volume=loud is not a whole "
          L"number from 0 to 100, 100 used"}},
        {"a header without its bracket, then one that is no section",
         "[TARV]\nUnitInMeters=1\n[Callouts\nToo Slow=0\n[Call outs]\nFlaps=0\n",
         true,
         {L"Waiting for connection with FS...", L"Connected with FS!",
          L"Connected with FS! Tarvik.ini: '[Callouts' on line 3 lacks its ']': the section is not "
          L"read; unknown section '[Call outs]' on line 5, not read (meant [Callouts]?)"}},
        {"a byte-order mark before the header: the section read, its typo said",
         "\xEF\xBB\xBF[Callouts]\r\nToo Slow=0\r\n",
         true,
         {L"Waiting for connection with FS...", L"Connected with FS!",
          L"Connected with FS! Tarvik.ini: unknown callout 'Too Slow'"}},
        {"no simulator yet, a missing voice folder",
         "[callouts]\nVoiceFolder=Gone\n",
         false,
         {L"Waiting for connection with FS...",
          L"Waiting for connection with FS... Tarvik.ini: VoiceFolder=Gone: no such folder, the "
          L"program folder's sounds used"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once for the whole test, but each case needs a fresh
        // start with no earlier status texts. Tearing down first keeps the calls paired: the
        // framework's own SetUp is matched by the first TearDown here, and the last SetUp here by
        // the framework's TearDown.
        TearDown();
        SetUp();
        WriteFile("Tarvik.ini", c.ini);
        if (!c.simulator) {
            // Leaves the link nothing to connect to, so the state stays at waiting and the notice
            // has to join that text instead. It must be done before Start.
            loopback.standIn = nullptr;
        }
        Start();
        // Several ticks, so that a notice said again on a later tick would add a text and fail the
        // comparison.
        Tick(4);
        EXPECT_EQ(virtualPlatform.statusTexts, c.statusTexts);
    }
}

// The zip's sample settings turn nothing off and say nothing.
TEST_F(CalloutSettingsTest, SampleFileHoldsTheDefaults) {
    // Without options copy_file throws when the target exists, so the test must not write a
    // Tarvik.ini of its own first.
    std::filesystem::copy_file(TARVIK_SOURCE_DIR + std::string("/dist/Tarvik.ini"),
                               folder + "Tarvik.ini");
    InitProgramDir();
    LoadCalloutSettings();
    // The empty braces make a value of the member's own type with no callout turned off, so the
    // check needs no change when callouts are added.
    EXPECT_EQ(calloutSettings.turnedOff, decltype(calloutSettings.turnedOff){});
    EXPECT_EQ(calloutSettings.volumePercent, 100);
    EXPECT_EQ(calloutSettings.voicePath, "");
    EXPECT_FALSE(calloutSettings.wholePhrases);
    EXPECT_TRUE(calloutSettings.notices.empty()) << CalloutNoticeText();
}

}  // namespace
