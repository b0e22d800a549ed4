// The line tokenizer and the runway identifier column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runways/runway_list.h"
#include "runways/runway_loader.h"

namespace {

struct SplitCase {
    const char* name;
    const char* text;
    bool trimTrailing;
    std::vector<std::string> tokens;  // every token up to the one that ends at the text's end
};

const SplitCase splitCases[] = {
    {"EmptyTextGivesOneEmptyToken", "", true, {""}},
    {"OneField", "EGLL", true, {"EGLL"}},
    {"DelimiterAtTheEndGivesAFinalEmptyToken", "a,", true, {"a", ""}},
    {"TwoDelimitersInARowGiveAnEmptyToken", "a,,b", true, {"a", "", "b"}},
    {"OnlyDelimiters", ",,", true, {"", "", ""}},
    {"TrailingBlanksAndTabsAreCutLeadingOnesKept", " a \t, \tb\t ,  ", true, {" a", " \tb", ""}},
    {"WithoutTrimEverythingIsKept", " a \t, b\t ", false, {" a \t", " b\t "}},
    {"BlanksInsideAFieldAreKept", "Turf soft ,x", true, {"Turf soft", "x"}},
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, TokensAndEndPosition) {
    const SplitCase& c = GetParam();
    std::string buffer = c.text;
    CStringTokenizer tokens(buffer.data(), ",", c.trimTrailing);
    EXPECT_EQ(tokens.position, 0);
    EXPECT_EQ(tokens.textLength, static_cast<std::int32_t>(buffer.size()));
    std::vector<std::string> got;
    while (tokens.position <= tokens.textLength) {
        got.emplace_back(tokens.NextToken(tokens.delimiters));
    }
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(tokens.position, tokens.textLength + 1);

    // Used up: every later call gives the empty string and moves nothing.
    const char* after = tokens.NextToken(tokens.delimiters);
    EXPECT_STREQ(after, "");
    EXPECT_EQ(tokens.NextToken(tokens.delimiters), after);
    EXPECT_EQ(tokens.position, tokens.textLength + 1);
}

INSTANTIATE_TEST_SUITE_P(CStringTokenizer, Split, ::testing::ValuesIn(splitCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CStringTokenizer, TokensPointIntoTheTextItself) {
    char text[] = "ab,cd";
    CStringTokenizer tokens(text, ",", true);
    EXPECT_EQ(tokens.NextToken(","), text);
    EXPECT_EQ(tokens.NextToken(","), text + 3);
    EXPECT_EQ(text[2], '\0');  // the delimiter was overwritten
}

TEST(CStringTokenizer, TheDelimiterSetOfEachCallCounts) {
    char text[] = "a;b,c";
    CStringTokenizer tokens(text, ",", false);
    EXPECT_STREQ(tokens.NextToken(";"), "a");
    EXPECT_STREQ(tokens.NextToken(","), "b");
    EXPECT_STREQ(tokens.NextToken(","), "c");
}

struct IdCase {
    const char* text;
    int number;
    char designator;
};

TEST(DecodeRunwayId, Table) {
    const IdCase cases[] = {
        {"271", 27, 'L'},
        {"0090", 9, ' '},
        {"363", 36, 'C'},
        {"182", 18, 'R'},
        {"18", 1, 'X'},
        {"2", 0, 'R'},
        {"", 0, 'X'},
        {"2561", 0, 'L'},
        {"3000", 44, ' '},  // 300 keeps its low 8 bits
        {"A1", 17, 'L'},    // characters are not checked: 'A' - '0' is 17
        {"-11", 227, 'L'},  // ('-' - '0') * 10 + 1 is -29
        {"\xC9"
         "1",
         153, 'L'},                 // a character code above 127 counts as negative: -55 - 48
        {"99999999991", 255, 'L'},  // far beyond 32 bits: still its low 8 bits
        {"27 ", 27, 'X'},           // the loader cuts trailing blanks before
    };
    for (const IdCase& c : cases) {
        RunwayRecord record{.number = 77, .designator = '?'};
        DecodeRunwayId(c.text, record);
        EXPECT_EQ(record.number, c.number) << '"' << c.text << '"';
        EXPECT_EQ(record.designator, c.designator) << '"' << c.text << '"';
    }
}

}  // namespace
