// Our ini reader, as the Linux program and the replay use it in GetPrivateProfileIntW's place.
#include "platform/common/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct IniCase {
    const char* name;
    const char* text;
    unsigned expected;  // value of [TARV] Key, default 7
};

const IniCase iniCases[] = {
    {"Plain", "[TARV]\nKey=5\n", 5},
    {"CaseInsensitiveNames", "[tarv]\nkEY=5\n", 5},
    {"BlanksAroundEquals", "[TARV]\n  Key \t=  42  \n", 42},
    {"CrLf", "[TARV]\r\nKey=9\r\n", 9},
    {"FirstOccurrenceWins", "[TARV]\nKey=1\nKey=2\n", 1},
    {"CommentLines", "[TARV]\n;Key=1\n#Key=2\nKey=3\n", 3},
    {"MissingKey", "[TARV]\nOther=1\n", 7},
    {"MissingSection", "Key=1\n[OTHER]\nKey=2\n", 7},
    {"LaterSection", "[A]\nKey=1\n[TARV]\nKey=2\n", 2},
    {"Negative", "[TARV]\nKey=-3\n", 0u - 3u},
    {"NotANumber", "[TARV]\nKey=abc\n", 0},
    {"DigitsThenText", "[TARV]\nKey=12ab\n", 12},
    {"ByteOrderMark", "\xEF\xBB\xBF[TARV]\r\nKey=5\r\n", 5},
    {"Empty", "", 7},
};

TEST(IniFile, ReadsIntegersLikeTheWindowsCall) {
    for (const IniCase& c : iniCases) {
        EXPECT_EQ(ReadIniIntFromText(c.text, "TARV", "Key", 7), c.expected) << c.name;
    }
}

TEST(IniFile, MissingFileGivesTheDefault) {
    EXPECT_EQ(ReadIniIntFromFile("/nonexistent/Tarvik.ini", "TARV", "Key", 60), 60u);
    EXPECT_TRUE(ReadIniSectionFromFile(L"Callouts", L"/nonexistent/Tarvik.ini").empty());
}

// A whole section, as GetPrivateProfileSectionW gives it: its lines in order, trimmed, without
// blank lines and comments, from every section of that name.
TEST(IniFile, ReadsTheLinesOfASection) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Plain",
         "[TARV]\nKey=1\n[Callouts]\nFlaps=0\n  On Taxiway = 0 \r\n",
         {"Flaps=0", "On Taxiway = 0"}},
        {"CommentsAndBlankLines",
         "[callouts]\n; Flaps=0\n\n# x\nVolume=5 ; quiet\nBare\n",
         {"Volume=5 ; quiet", "Bare"}},
        {"TwoSectionsOfTheName",
         "[Callouts]\nA=0\n[TARV]\nB=0\n[ Callouts ]\nC=0\n",
         {"A=0", "C=0"}},
        {"ByteOrderMark", "\xEF\xBB\xBF[Callouts]\r\nFlaps=0\r\n", {"Flaps=0"}},
        {"Missing", "[TARV]\nFlaps=0\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadIniSectionFromText(c.text, "Callouts"), c.lines) << c.name;
    }
}

}  // namespace
