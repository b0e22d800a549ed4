// The converter from the OurAirports runway table to runway-file lines.
#include "tools/runway_convert/runway_convert.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const std::string header =
    "\"id\",\"airport_ref\",\"airport_ident\",\"length_ft\",\"width_ft\",\"surface\",\"lighted\","
    "\"closed\",\"le_ident\",\"le_latitude_deg\",\"le_longitude_deg\",\"le_elevation_ft\","
    "\"le_heading_degT\",\"le_displaced_threshold_ft\",\"he_ident\",\"he_latitude_deg\","
    "\"he_longitude_deg\",\"he_elevation_ft\",\"he_heading_degT\",\"he_displaced_threshold_ft\"\n";

struct Converted {
    bool ok;
    std::string lines;
    ConvertSummary summary;
    ConvertError error;
};

Converted Convert(const std::string& table, const ConvertOptions& options = {}) {
    std::istringstream in(table);
    std::ostringstream out;
    Converted result;
    result.ok = ConvertRunways(in, out, options, result.summary, result.error);
    result.lines = out.str();
    return result;
}

TEST(RunwayConvert, OneLinePerEndWithAPosition) {
    const Converted c =
        Convert(header +
                "239399,2434,\"EGLL\",12799,164,\"ASP\",1,0,\"09L\",51.47749,-0.489439,79,90,1007,"
                "\"27R\",51.477681,-0.433227,78,270,\n"
                "255155,6524,\"00AK\",2500,40,\"GRVL\",0,0,\"N\",,,,,,\"S\",,,,,\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "EGLL,91,51.47749,-0.489439,79,90,12799,ASP,164,0,0,0,1007\n"
              "EGLL,272,51.477681,-0.433227,78,270,12799,ASP,164,0,0,0,0\n");
    EXPECT_EQ(c.summary.runways, 2u);
    EXPECT_EQ(c.summary.endsWritten, 2u);
    EXPECT_EQ(c.summary.endsWithoutPosition, 2u);
}

TEST(RunwayConvert, QuotedFieldsKeepTheirCommasQuotesAndLineEndsOutOfTheColumns) {
    const Converted c = Convert(
        header +
        "1,2,\"CA-1\",2800,50,\"Turf, \"\"soft\"\"\r\nin spring\",1,0,\"17\",50.1,-100.2,1200,170,,"
        "\"35\",,,,,\r\n"
        "3,4,\"CA-2\",1000,50,dirt,0,0,05,50.3,-100.4,,50,,23,,,,,\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "CA-1,170,50.1,-100.2,1200,170,2800,Turf; \"soft\"  in spring,50,0,0,0,0\n"
              "CA-2,50,50.3,-100.4,0,50,1000,dirt,50,0,0,0,0\n");
}

TEST(RunwayConvert, MissingHeadingIsTheBearingTowardsTheOtherEnd) {
    const Converted c =
        Convert(header +
                // Due east along the equator, then due north along a meridian.
                "1,1,\"AAAA\",1000,50,x,0,0,09,0.0,10.0,,,,27,0.0,10.1,,,\n"
                "2,2,\"BBBB\",1000,50,x,0,0,36,1.0,10.0,,,,18,0.9,10.0,,,\n"
                // One end without a position: the other cannot take a heading from it.
                "3,3,\"CCCC\",1000,50,x,0,0,01,2.0,10.0,,,,19,,,,,\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "AAAA,90,0,10,0,90,1000,x,50,0,0,0,0\n"
              "AAAA,270,0,10.1,0,270,1000,x,50,0,0,0,0\n"
              "BBBB,360,1,10,0,180,1000,x,50,0,0,0,0\n"
              "BBBB,180,0.9,10,0,0,1000,x,50,0,0,0,0\n");
    EXPECT_EQ(c.summary.headingsDerived, 4u);
    EXPECT_EQ(c.summary.endsWithoutHeading, 1u);
    EXPECT_EQ(c.summary.endsWithoutPosition, 1u);
}

TEST(RunwayConvert, BearingAwayFromTheAxes) {
    // From Heathrow's 09L to 27R (the table gives 90 for it), and south-west across the equator.
    EXPECT_NEAR(InitialBearing(51.47749, -0.489439, 51.477681, -0.433227), 89.665, 0.001);
    EXPECT_NEAR(InitialBearing(0, 0, -1, -1), 224.996, 0.001);
}

TEST(RunwayConvert, ClosedRunwaysAndIdentsWithoutANumberAreLeftOut) {
    const Converted c = Convert(header +
                                "1,1,\"AAAA\",1000,50,x,0,1,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n"
                                "2,2,\"BBBB\",100,50,x,0,0,H1,1.0,10.0,,90,,,,,,,\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines, "");
    EXPECT_EQ(c.summary.closedRunways, 1u);
    EXPECT_EQ(c.summary.endsWithoutNumber, 1u);
}

TEST(RunwayConvert, AirportFilter) {
    const std::string table = header +
                              "1,1,\"AAAA\",1000,50,x,0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n"
                              "2,2,\"BBBB\",1000,50,x,0,0,09,1.0,10.0,,90,,27,1.0,10.1,,270,\n";
    const Converted c = Convert(table, {.airports = {"BBBB", "ZZZZ"}});
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "BBBB,90,1,10,0,90,1000,x,50,0,0,0,0\n"
              "BBBB,270,1,10.1,0,270,1000,x,50,0,0,0,0\n");
    EXPECT_EQ(c.summary.airportsFound, std::set<std::string>{"BBBB"});
}

TEST(RunwayConvert, RunwayIdCodes) {
    const struct {
        const char* ident;
        int code;
    } cases[] = {
        {"27L", 271}, {"09R", 92}, {"18C", 183}, {"36", 360}, {"9", 90},   {"1L", 11},
        {"02T", 29},  {"H1", -1},  {"NW", -1},   {"", -1},    {"123", -1}, {"27LL", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunwayIdCode(c.ident), c.code) << c.ident;
    }
}

TEST(RunwayConvert, FaultsNameTheirLine) {
    const struct {
        std::string table;
        long line;
        const char* message;
    } cases[] = {
        {"", 1, "the table is empty: no header"},
        {"airport_ident,length_ft\n", 1, "the header has no column \"width_ft\""},
        {header + "1,1,\"AAAA\",1000,50,x,0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n1,2\n", 3,
         "2 fields where the header has 20"},
        {header + "1,1,\"AAAA\",1000,50,x,0,0,09,north,10.0,,90,,27,0.0,10.1,,270,\n", 2,
         "column \"le_latitude_deg\": \"north\" is not a number from -90 to 90"},
        {header + "1,1,\"AAAA\",1000,50,x,0,0,09,0.0,190.0,,90,,27,0.0,10.1,,270,\n", 2,
         "column \"le_longitude_deg\": \"190.0\" is not a number from -180 to 180"},
        {header + "1,1,\"AAAA\",1000,50,\"x\ny\",0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n"
                  "2,1,\"AAAA\",1000,50,\"x,0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n",
         4, "a quoted field is not closed"},
        {header + "1,1,\"AAAA\"x,1000,50,x,0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n", 2,
         "text after the closing quote of a field"},
    };
    for (const auto& c : cases) {
        const Converted result = Convert(c.table);
        EXPECT_FALSE(result.ok) << c.message;
        EXPECT_EQ(result.error.line, c.line) << c.message;
        EXPECT_EQ(result.error.message, c.message);
    }
}

}  // namespace
