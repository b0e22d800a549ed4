// Loading the runways near the aircraft from "r4.csv", through the real loader on the offline
// platform.
#include "runways/runway_loader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "advisory/advisory_state.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"
#include "tests/support/test_world.h"

namespace {

// A runway line in the file's layout: ident, number and designator code, position, elevation,
// heading, length, surface, width, variation, two unused columns, displaced threshold.
std::string Line(const std::string& id, const std::string& latitude, const std::string& longitude,
                 const std::string& rest = "100,90.0,8000,ASP,150,0,0,0,0") {
    return "TEST," + id + "," + latitude + "," + longitude + "," + rest;
}

// Every field of a record, so that two loads can be compared as a whole.
std::string Describe(const RunwayRecord& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%d%c %.17g %.17g len=%d hdg=%.17g half=%d thr=%d flags=%u",
                  r.number, r.designator, r.latitude, r.longitude, r.length, r.heading, r.halfWidth,
                  r.thresholdOffset, r.flags);
    return text;
}

std::vector<std::string> Loaded() {
    std::vector<std::string> records;
    for (const RunwayRecord& r : RunwayList) {
        records.push_back(Describe(r));
    }
    return records;
}

// A comment line of `size` bytes, its newline included.
std::string CommentLine(std::size_t size) {
    std::string line(size, 'x');
    line.front() = '#';
    line.back() = '\n';
    return line;
}

// The runway ends loaded, as "27L", "9 " and so on, in list order.
std::vector<std::string> LoadedIds() {
    std::vector<std::string> ids;
    for (const RunwayRecord& r : RunwayList) {
        ids.push_back(std::to_string(r.number) + r.designator);
    }
    return ids;
}

class RunwayLoader : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        InitProgramDir();
    }

    // Loads as the phase machine does, with the aircraft where the latest sample left it.
    void LoadAt(double latitude, double longitude) {
        aircraftState.latitude = latitude;
        aircraftState.longitude = longitude;
        ReloadRunways(EnsureMonitorState());
    }

    // State that belongs to an old runway list: what a load that opens a file resets.
    void FillOldState() {
        AppendRunway(RunwayList, {.number = 9, .designator = 'L'});
        advisoryState.currentRunway = &RunwayList.front();
        advisoryState.advisoryFlags = FlagOnTaxiwayAnnounced | FlagCautionTaxiwayAnnounced;
        advisoryState.landingReport = {
            .verticalSpeed = -350, .centerlineDeviation = 12, .touchdownDistance = 900};
        CalloutQueue[7] = CalloutApproaching;
        CalloutQueue[13] = CalloutLeft;
        EnsureMonitorState().cosLatitude = 0.25;
    }

    std::wstring Path(const std::string& name) const { return NarrowToWide(folder + name); }

    const std::vector<std::wstring>& statusTexts = virtualPlatform.statusTexts;
};

TEST_F(RunwayLoader, ReadsEveryColumnOfALineThatPasses) {
    WriteFile("r4.csv",
              "EGLL,271,51.477681,-0.433227,78,268.5,12799,ASP,164,1.5,x,y,1007,more,cols\n");
    LoadAt(51.47, -0.45);
    ASSERT_EQ(RunwayList.size(), 1u);
    const RunwayRecord& r = RunwayList.front();
    EXPECT_EQ(r.number, 27);
    EXPECT_EQ(r.designator, 'L');
    EXPECT_EQ(r.latitude, 51.477681);
    EXPECT_EQ(r.longitude, -0.433227);
    EXPECT_EQ(r.length, 12799);
    EXPECT_EQ(r.heading, 270.0);  // column 6 + column 10
    EXPECT_EQ(r.halfWidth, 82);
    EXPECT_EQ(r.thresholdOffset, 1007);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(statusTexts, std::vector<std::wstring>{L"Updated 1 runways."});
}

TEST_F(RunwayLoader, NumbersReadAsAtofAndAtoiReadThem) {
    struct Case {
        const char* rest;  // columns 5 to 13
        std::int32_t length;
        double heading;
        std::int32_t halfWidth;
        std::int32_t thresholdOffset;
    };
    const Case cases[] = {
        {"0,90,8000,ASP,151,0,0,0,0", 8000, 90.0, 75, 0},    // odd width drops the half
        {"0,90,8000,ASP,-151,0,0,0,0", 8000, 90.0, -75, 0},  // toward zero when negative
        {"0,90,8000,ASP,150,0,0,0,0", 8000, 90.0, 75, 0},
        {"0, 93.5 ,  8000ft,ASP,1e2,-3.5,0,0,+250", 8000, 90.0, 0, 250},  // prefixes; 1e2 is 1
        {"0,abc,xyz,ASP,,,,,", 0, 0.0, 0, 0},                             // no number reads as 0
        {"0", 0, 0.0, 0, 0},                                              // missing columns too
        {"0,359.9,8000,ASP,150,0.2", 8000, 359.9 + 0.2, 75, 0},           // no wrap at 360
    };
    for (const Case& c : cases) {
        WriteFile("r4.csv", Line("090", "47.0", "8.0", c.rest) + "\n");
        LoadAt(47.0, 8.0);
        ASSERT_EQ(RunwayList.size(), 1u) << c.rest;
        const RunwayRecord& r = RunwayList.front();
        EXPECT_EQ(r.length, c.length) << c.rest;
        EXPECT_EQ(r.heading, c.heading) << c.rest;
        EXPECT_EQ(r.halfWidth, c.halfWidth) << c.rest;
        EXPECT_EQ(r.thresholdOffset, c.thresholdOffset) << c.rest;
    }
}

TEST_F(RunwayLoader, CrLfAndLfEndsGiveTheSameRecordsWithOrWithoutAFinalLineFeed) {
    const std::vector<std::string> lines = {
        "header line without commas",
        Line("271", "51.4776", "-0.4332", "78,270,12799,ASP,164,0,0,0,1007"),
        "",
        Line("091", "51.4775", "-0.4894", "79,90,12799,ASP,164,0,0,0,"),  // empty last field
        Line("12", "51.4650", "-0.4340"),  // a last field ending in the line end
    };
    std::vector<std::string> expected;
    for (const char* end : {"\n", "\r\n"}) {
        for (bool finalLineFeed : {true, false}) {
            std::string file;
            for (const std::string& line : lines) {
                file += line + end;
            }
            if (!finalLineFeed) {
                file.erase(file.size() - std::string(end).size());
            }
            WriteFile("r4.csv", file);
            LoadAt(51.47, -0.45);
            if (expected.empty()) {
                expected = Loaded();
                ASSERT_EQ(LoadedIds(), (std::vector<std::string>{"27L", "9L", "1R"}));
            }
            EXPECT_EQ(Loaded(), expected) << "line end " << (end[0] == '\r' ? "CR LF" : "LF")
                                          << (finalLineFeed ? "" : ", none after the last line");
        }
    }
}

TEST_F(RunwayLoader, LinesWithoutACommaAreSkippedAndTextPositionsReadAsZero) {
    WriteFile("r4.csv",
              "# runways of the test world\n"
              "\n"
              "\r\n"
              "0.0 0.0 090 no commas here\n"
              "name,090,north,east,0,90,5000,ASP,100,0,0,0,0\n");
    LoadAt(0.0, 0.0);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9 "});
    LoadAt(0.3, 0.0);
    EXPECT_TRUE(RunwayList.empty());
}

struct WindowCase {
    const char* name;
    double aircraftLatitude, aircraftLongitude;
    const char *runwayLatitude, *runwayLongitude;
    bool kept;
};

TEST_F(RunwayLoader, ProximityWindow) {
    const WindowCase cases[] = {
        {"exactly 0.2 north of latitude 0 is kept", 0.0, 0.0, "0.2", "0.0", true},
        {"exactly 0.2 south of latitude 0 is kept", 0.0, 0.0, "-0.2", "0.0", true},
        {"47.2 from 47.0 is just over 0.2 in doubles", 47.0, 8.0, "47.2", "8.0", false},
        {"exactly 0.2 east at latitude 0 is kept", 0.0, 0.0, "0.0", "0.2", true},
        {"0.21 east at latitude 0 is skipped", 0.0, 0.0, "0.0", "0.21", false},
        {"0.39 east at latitude 60 is within the widened window", 60.0, 10.0, "60.0", "10.39",
         true},
        {"0.39 west at latitude 60 as well", 60.0, 10.0, "60.0", "9.61", true},
        {"0.41 east at latitude 60 is beyond it", 60.0, 10.0, "60.0", "10.41", false},
        {"the widened window in the south", -60.0, -10.0, "-60.1", "-10.39", true},
        {"a position that is no number is never near", 0.0, 0.0, "nan", "nan", false},
        {"nor one that is infinite", 0.0, 0.0, "0.0", "inf", false},
        // Nothing between the point and the exponent: atof reads "470.e-1" as 47.0.
        {"470.e-1 is 47.0, near 47.1", 47.1, 8.0, "470.e-1", "8.0", true},
        {"470.e-1 is 47.0, far from 47.3", 47.3, 8.0, "470.e-1", "8.0", false},
        {"and far from 470 itself", 470.0, 8.0, "470.e-1", "8.0", false},
    };
    for (const WindowCase& c : cases) {
        WriteFile("r4.csv", Line("090", c.runwayLatitude, c.runwayLongitude) + "\n");
        LoadAt(c.aircraftLatitude, c.aircraftLongitude);
        EXPECT_EQ(RunwayList.size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST_F(RunwayLoader, RunwayWithNoDirectionIsSkipped) {
    // Every offset from a runway heading that is no number would read as 0: on the runway.
    WriteFile("r4.csv", Line("090", "47.0", "8.0", "0,nan,8000,ASP,150,0,0,0,0") + "\n" +
                            Line("270", "47.0", "8.01", "0,270,8000,ASP,150,inf,0,0,0") + "\n" +
                            Line("180", "47.0", "8.02") + "\n");
    LoadAt(47.0, 8.0);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"18 "});
}

TEST_F(RunwayLoader, FileOrderAndDuplicatesAreKept) {
    WriteFile("r4.csv", Line("271", "47.01", "8.0") + "\n" + Line("090", "47.0", "8.0") + "\n" +
                            Line("999", "48.0", "8.0") + "\n" + Line("271", "47.01", "8.0") + "\n" +
                            Line("043", "47.02", "8.0") + "\n");
    LoadAt(47.0, 8.0);
    EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"27L", "9 ", "27L", "4C"}));
    EXPECT_EQ(statusTexts.back(), L"Updated 4 runways.");
}

TEST_F(RunwayLoader, OverlongLinesAreSkippedWholeAndTheNextLineIsRead) {
    // Cut at any length the long line would pass as a runway near the aircraft.
    const std::string nearby = Line("271", "47.0", "8.0") + ",";
    auto padded = [&](std::size_t length) {
        return nearby + std::string(length - nearby.size(), 'x');
    };
    WriteFile("r4.csv", padded(5000) + "\n" + Line("091", "47.0", "8.0") + "\n" + padded(1024) +
                            "\n" + padded(1023) + "\n" + padded(1023) + "\r\n" + padded(1024) +
                            "\r\n" + padded(1023) + "\r\r\n" + padded(1023) + "\r");
    LoadAt(47.0, 8.0);
    // 5000: skipped; 1024: skipped; 1023 with LF or CR LF: kept; 1023 with a CR of its own
    // before the CR LF, or a CR at the very end of the file, is 1024 characters: skipped.
    EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"9L", "27L", "27L"}));
}

TEST_F(RunwayLoader, ALargeFileIsReadLineByLineAcrossTheReadersPieces) {
    // Far more than one piece of the reader, with overlong lines here and there: each line is
    // read once, whole, wherever the pieces are cut.
    std::string file;
    std::vector<std::string> expected;
    for (int i = 0; i < 12000; ++i) {
        if (i % 1000 == 999) {
            file += Line("271", "47.0", "8.0") + "," + std::string(3000 + i, 'y') + "\n";
        }
        const int number = 1 + i % 36;
        const char* designators = " LRC";
        file += Line(std::to_string(number * 10 + i % 4), "47.0", std::to_string(8.0 + i * 1e-6),
                     "0,90,8000,ASP,150,0,0,0," + std::to_string(i)) +
                (i % 2 == 0 ? "\n" : "\r\n");
        expected.push_back(std::to_string(number) + designators[i % 4] + std::to_string(i));
    }
    WriteFile("r4.csv", file);
    LoadAt(47.0, 8.0);
    std::vector<std::string> loaded;
    for (const RunwayRecord& r : RunwayList) {
        loaded.push_back(std::to_string(r.number) + r.designator +
                         std::to_string(r.thresholdOffset));
    }
    EXPECT_EQ(loaded, expected);
}

TEST_F(RunwayLoader, LinesEndingAtTheEndOfTheReadersPieceAreReadWhole) {
    // The loader looks at lines eight bytes at a time, up to seven past their end: lines whose
    // last column (no comma at all, or a latitude's fraction) runs to their end, ending at every
    // place around the end of the reader's piece of 64 KiB and at every offset from a word.
    for (const std::string start : {"#", "TEST,091,4."}) {
        for (std::size_t length = 1000; length < 1008; ++length) {
            const std::string line =
                start + std::string(length - start.size(), start == "#" ? 'x' : '0');
            for (std::size_t end = 65530; end <= 65546; ++end) {
                std::string file;
                while (file.size() + 100 + length + 1 < end) {
                    file += CommentLine(100);
                }
                file += CommentLine(end - file.size() - length);
                WriteFile("r4.csv", file + line + "\n" + Line("091", "47.0", "8.0") + "\n");
                LoadAt(47.0, 8.0);
                EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9L"})
                    << start << " line of " << length << " ending at " << end;
            }
        }
    }
}

TEST_F(RunwayLoader, BinaryJunkIsReadLikeTextWithoutHarm) {
    std::string junk;
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk += static_cast<char>(seed >> 16);  // every byte value, NUL and CR included
        if (i % 700 == 0) {
            junk += ",,,,,,,,,,,,,,,,";
        }
    }
    WriteFile("r4.csv", junk + "\n" + Line("091", "47.0", "8.0") + "\n" + junk);
    LoadAt(47.0, 8.0);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9L"});
    EXPECT_EQ(statusTexts.back(), L"Updated 1 runways.");
}

TEST_F(RunwayLoader, EmptyFileOrNoRunwayNearGivesAnEmptyList) {
    for (const std::string& content : {std::string(), Line("090", "10.0", "10.0") + "\n"}) {
        FillOldState();
        WriteFile("r4.csv", content);
        LoadAt(47.0, 8.0);
        EXPECT_TRUE(RunwayList.empty());
        EXPECT_EQ(statusTexts.back(), L"Updated 0 runways.");
    }
}

TEST_F(RunwayLoader, ALoadThatOpensAFileResetsTheStateOfTheOldList) {
    FillOldState();
    WriteFile("r4.csv", Line("091", "47.0", "8.0") + "\n");
    LoadAt(47.0, 8.0);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9L"});
    EXPECT_TRUE(CalloutQueue.empty());
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
    EXPECT_EQ(advisoryState.advisoryFlags, 0u);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, 0);
    EXPECT_EQ(EnsureMonitorState().cosLatitude, std::cos(47.0 * 0.01745329));
}

TEST_F(RunwayLoader, MissingFileAsksUntilOneOpensAndForgetsThePick) {
    WriteFile("picked.csv", Line("091", "47.0", "8.0") + "\n");
    FillOldState();
    const RunwayRecord* oldRunway = &RunwayList.front();
    // Cancel, then a file that does not open, then one that does.
    virtualPlatform.dialogAnswers = {std::nullopt, Path("no-such.csv"), Path("picked.csv")};
    virtualPlatform.onMessageBox = [&](const std::wstring&) {
        // While the user is asked, the old list and state stay as they were.
        EXPECT_EQ(advisoryState.currentRunway, oldRunway);
        EXPECT_EQ(CalloutQueue.size(), 2u);
    };
    LoadAt(47.0, 8.0);
    EXPECT_EQ(virtualPlatform.messageBoxes,
              std::vector<std::wstring>(3, L"Cannot open data file! [r4.csv]"));
    EXPECT_EQ(virtualPlatform.dialogsShown, 3u);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9L"});
    EXPECT_EQ(statusTexts, std::vector<std::wstring>{L"Updated 1 runways."});
    EXPECT_FALSE(virtualPlatform.quitRequested);
    virtualPlatform.onMessageBox = nullptr;

    // The next load looks for "r4.csv" again and asks again.
    virtualPlatform.dialogAnswers = {Path("picked.csv")};
    LoadAt(47.0, 8.0);
    EXPECT_EQ(virtualPlatform.messageBoxes.size(), 4u);
    EXPECT_EQ(virtualPlatform.dialogsShown, 4u);

    // Once it is there, nobody is asked.
    WriteFile("r4.csv", Line("271", "47.0", "8.0") + "\n");
    LoadAt(47.0, 8.0);
    EXPECT_EQ(virtualPlatform.messageBoxes.size(), 4u);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"27L"});
}

TEST_F(RunwayLoader, NobodyToPickAFileEndsTheProgramAndChangesNothing) {
    FillOldState();
    LoadAt(47.0, 8.0);
    EXPECT_TRUE(virtualPlatform.quitRequested);
    EXPECT_EQ(virtualPlatform.quitStatus, 2);
    EXPECT_NE(virtualPlatform.quitReason.find(L"r4.csv"), std::wstring::npos);
    EXPECT_NE(virtualPlatform.quitReason.find(NarrowToWide(folder)), std::wstring::npos);
    EXPECT_EQ(virtualPlatform.messageBoxes,
              std::vector<std::wstring>{L"Cannot open data file! [r4.csv]"});
    EXPECT_TRUE(statusTexts.empty());

    ASSERT_EQ(RunwayList.size(), 1u);
    EXPECT_EQ(advisoryState.currentRunway, &RunwayList.front());
    EXPECT_EQ(advisoryState.advisoryFlags, FlagOnTaxiwayAnnounced | FlagCautionTaxiwayAnnounced);
    EXPECT_EQ(advisoryState.landingReport.verticalSpeed, -350);
    EXPECT_EQ(CalloutQueue.size(), 2u);
    EXPECT_EQ(EnsureMonitorState().cosLatitude, 0.25);
}

TEST_F(RunwayLoader, UnknownProgramFolderCountsAsAMissingFile) {
    WriteFile("r4.csv", Line("091", "47.0", "8.0") + "\n");
    programDir[0] = '\0';
    fileFolders = FindFileFolders(programDir);
    virtualPlatform.dialogAnswers = {Path("r4.csv")};
    LoadAt(47.0, 8.0);
    EXPECT_EQ(virtualPlatform.messageBoxes.size(), 1u);
    EXPECT_EQ(LoadedIds(), std::vector<std::string>{"9L"});
}

#ifndef _WIN32
TEST_F(RunwayLoader, AReadErrorEndsTheLoadWithWhatWasRead) {
    // A folder opens on this system but every read of it fails.
    std::filesystem::create_directory(folder + "folder.csv");
    virtualPlatform.dialogAnswers = {Path("folder.csv")};
    FillOldState();
    LoadAt(47.0, 8.0);
    EXPECT_TRUE(RunwayList.empty());
    EXPECT_EQ(advisoryState.currentRunway, nullptr);
    EXPECT_EQ(statusTexts, std::vector<std::wstring>{L"Updated 0 runways."});
}
#endif

// The loader's reading of one line as it was before it looked at the latitude in place: every
// column through the tokenizer, the reals through std::atof itself.
std::optional<RunwayRecord> ReadLineAsBefore(std::string line, double latitude, double longitude) {
    CStringTokenizer tokens(line.data(), ",", true);
    tokens.NextToken(tokens.delimiters);
    if (tokens.position > tokens.textLength) {
        return std::nullopt;
    }
    const char* runwayId = tokens.NextToken(tokens.delimiters);
    RunwayRecord record;
    record.latitude = std::atof(tokens.NextToken(tokens.delimiters));
    if (!(std::fabs(record.latitude - latitude) <= 0.2)) {
        return std::nullopt;
    }
    record.longitude = std::atof(tokens.NextToken(tokens.delimiters));
    if (!(std::fabs(record.longitude - longitude) * std::cos(latitude * 0.01745329) <= 0.2)) {
        return std::nullopt;
    }
    DecodeRunwayId(runwayId, record);
    tokens.NextToken(tokens.delimiters);
    const double heading = std::atof(tokens.NextToken(tokens.delimiters));
    record.length = ReadInteger(tokens.NextToken(tokens.delimiters));
    tokens.NextToken(tokens.delimiters);
    record.halfWidth = ReadInteger(tokens.NextToken(tokens.delimiters)) / 2;
    record.heading = heading + std::atof(tokens.NextToken(tokens.delimiters));
    tokens.NextToken(tokens.delimiters);
    tokens.NextToken(tokens.delimiters);
    record.thresholdOffset = ReadInteger(tokens.NextToken(tokens.delimiters));
    if (!std::isfinite(record.heading)) {
        return std::nullopt;
    }
    return record;
}

// A number within `spread` of `center` as a runway file might hold it: printed at a random
// precision, with now and then a sign, blanks or zeros in front, or an exponent.
std::string NumberNear(double center, double spread, std::mt19937& random) {
    struct Form {
        const char* format;
        int precision;
    };
    const Form forms[] = {{"%.*g", 17}, {"%+.*f", 3}, {" %08.*f", 4}, {"%.*e", 6}, {"%.*f", 20}};
    const double value = center + std::uniform_real_distribution<double>(-spread, spread)(random);
    const std::size_t pick = random() % 8;
    const Form form =
        pick < std::size(forms) ? forms[pick] : Form{"%.*f", static_cast<int>(random() % 12)};
    char text[80];
    std::snprintf(text, sizeof text, form.format, form.precision, value);
    return text;
}

TEST_F(RunwayLoader, EveryLineReadsAsItDidBefore) {
    // Lines of numbers around the aircraft (on both sides of the window's borders and of whole
    // degrees), of columns in odd forms and of random bytes, read by the loader and line by line
    // as before, at aircraft positions on and between whole degrees.
    const char* const odd[] = {"47",
                               "47.2",
                               "46.8",
                               "47.20000000000001",
                               "46.79999999999999",
                               "45.99999999999999999999",
                               "-0.1",
                               "-0",
                               "0",
                               "0.2",
                               "-0.2",
                               "0047.1",
                               "000000047.1",
                               "\t47.1",
                               "47.1 ",
                               "4.71e1",
                               "471E-1",
                               "47.1x",
                               "0x2F",
                               "0x2F.2p0",
                               "47.1.5",
                               "nan",
                               "-inf",
                               "",
                               " ",
                               "-",
                               "+",
                               ".",
                               ".5",
                               "47.",
                               "47..1",
                               "1e400",
                               "12345",
                               "-12345.6",
                               "271",
                               "092",
                               "363",
                               "A1",
                               "\xC9"
                               "1",
                               "99999999991",
                               "2147483648",
                               "-2147483649",
                               "12799ft",
                               "8000"};
    const double aircraft[][2] = {{47.0, 8.0},   {47.2, 8.1},   {46.8, 8.0},        {-47.0, -8.0},
                                  {0.0, 0.0},    {0.1, 0.0},    {-0.15, 0.1},       {46.805, 8.0},
                                  {-47.15, 8.0}, {48.195, 8.0}, {std::nan(""), 8.0}};
    std::mt19937 random(31337);
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    std::size_t loaded = 0;
    for (int round = 0; round < 60; ++round) {
        const double latitude = round < static_cast<int>(std::size(aircraft))
                                    ? aircraft[round][0]
                                    : std::uniform_real_distribution<double>(-89, 89)(random);
        const double longitude =
            round < static_cast<int>(std::size(aircraft)) ? aircraft[round][1] : 8.0;
        std::vector<std::string> lines;
        std::string file;
        for (int n = 0; n < 400; ++n) {
            std::string line;
            const std::size_t columns = pick(5) == 0 ? pick(4) : 4 + pick(12);
            for (std::size_t c = 0; c < columns; ++c) {
                if (c > 0) {
                    line += ',';
                }
                const std::size_t kind = pick(8);
                if (kind == 0) {
                    for (std::size_t k = pick(6); k > 0; --k) {
                        line += ",.-+eEx0123456789 \t\r\0naif"[pick(26)];
                    }
                } else if (kind == 1) {
                    line += odd[pick(std::size(odd))];
                } else if (c == 2) {
                    line += NumberNear(latitude, 1.3, random);
                } else if (c == 3) {
                    line += NumberNear(longitude, 0.3, random);
                } else {
                    line += std::to_string(pick(400));
                }
            }
            if (pick(2) == 0) {
                file += line + "\r\n";
            } else {
                file += line + "\n";
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();  // the reader drops a carriage return before the line feed
                }
            }
            lines.push_back(line);
        }
        WriteFile("r4.csv", file);
        LoadAt(latitude, longitude);
        std::vector<std::string> expected;
        for (const std::string& line : lines) {
            if (const auto record = ReadLineAsBefore(line, latitude, longitude)) {
                expected.push_back(Describe(*record));
            }
        }
        loaded += expected.size();
        ASSERT_EQ(Loaded(), expected)
            << "round " << round << " at " << latitude << ", " << longitude;
    }
    EXPECT_GT(loaded, 1000u);  // the comparison reaches far into the lines
}

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TARVIK_SOURCE_DIR) + "/tests/runways/fixtures/" + name,
                     std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST_F(RunwayLoader, RealAirportsLoadTheirOwnEndsInFileOrder) {
    const std::string fixture = ReadFixture("five-airports.csv");
    ASSERT_FALSE(fixture.empty());
    WriteFile("r4.csv", fixture);

    LoadAt(51.4700, -0.4543);  // Heathrow, between its two runways
    EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"9L", "27R", "9R", "27L"}));
    EXPECT_EQ(Describe(RunwayList.front()), Describe({.number = 9,
                                                      .designator = 'L',
                                                      .latitude = 51.47749,
                                                      .longitude = -0.489439,
                                                      .length = 12799,
                                                      .heading = 90,
                                                      .halfWidth = 82,
                                                      .thresholdOffset = 1007}));

    LoadAt(37.6189, -122.3750);  // San Francisco: Oakland is within the window too
    EXPECT_EQ(LoadedIds(),
              (std::vector<std::string>{"10L", "28R", "10R", "28L", "12 ", "30 ", "15 ", "33 ",
                                        "10L", "28R", "10R", "28L", "1L", "19R", "1R", "19L"}));

    LoadAt(47.4647, 8.5492);  // Zurich, with a grass runway 01H/19H: designator unknown
    EXPECT_EQ(LoadedIds(),
              (std::vector<std::string>{"1X", "19X", "10 ", "28 ", "14 ", "32 ", "16 ", "34 "}));

    LoadAt(-41.3272, 174.8053);  // Wellington
    EXPECT_EQ(LoadedIds(), (std::vector<std::string>{"16 ", "34 "}));
    EXPECT_EQ(statusTexts.back(), L"Updated 2 runways.");
}

}  // namespace
