// The converter from the OurAirports runway table and from apt.dat, the airport file of X-Plane and
// FlightGear scenery, to runway-file lines.
#include "tools/runway_convert/runway_convert.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/runway_convert/input_file.h"

namespace {

// Feeds small runway tables and apt.dat texts to the converter and compares the lines, counters
// and faults that come back. Text goes through the Convert helpers into ConvertRunways, which
// finds out from the input itself which of the two formats it has. A written line holds the
// airport, runway code, latitude, longitude, elevation, heading, length, surface, width, three
// zeros and the displaced threshold, with lengths in feet. The table tests put this header before
// their rows; the apt.dat tests share one body, `airports`, and its expected output, `converted`.
// The last group reads the same texts from plain and gzip files through InputFile.
const std::string header =
    "\"id\",\"airport_ref\",\"airport_ident\",\"length_ft\",\"width_ft\",\"surface\",\"lighted\","
    "\"closed\",\"le_ident\",\"le_latitude_deg\",\"le_longitude_deg\",\"le_elevation_ft\","
    "\"le_heading_degT\",\"le_displaced_threshold_ft\",\"he_ident\",\"he_latitude_deg\","
    "\"he_longitude_deg\",\"he_elevation_ft\",\"he_heading_degT\",\"he_displaced_threshold_ft\"\n";

// What one conversion gave. `lines` holds whatever was written even when `ok` is false; `error` is
// read only in that case.
struct Converted {
    bool ok;
    std::string lines;
    ConvertSummary summary;
    ConvertError error;
};

// Takes any stream, so the file tests can pass one that reads through InputFile. With default
// options no airport is filtered out.
Converted Convert(std::istream& in, const ConvertOptions& options = {}) {
    std::ostringstream out;
    Converted result;
    result.ok = ConvertRunways(in, out, options, result.summary, result.error);
    result.lines = out.str();
    return result;
}

Converted Convert(const std::string& text, const ConvertOptions& options = {}) {
    std::istringstream in(text);
    return Convert(in, options);
}

// 09L becomes 91 and 27R becomes 272: the number times ten, plus 1 for L or 2 for R. The empty
// displacement of 27R is written as 0. The second runway still counts as a runway, and its two
// ends count as lacking a position although N and S have no number either.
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

// The output has no quoting, so a field must not bring in a comma or a line end. The comma becomes
// a semicolon, CR and LF become one space each (hence two spaces before "in"), and a doubled quote
// becomes a single one. The second row shows that idents need no quotes.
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

// The end named 36 lies at latitude 1.0, north of the end named 18 at 0.9, so its derived heading
// is 180. The bearing follows the positions alone and is not checked against the runway number.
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
    // Both ends of AAAA and BBBB. The one placed end of CCCC is counted as without a heading and
    // gets no line.
    EXPECT_EQ(c.summary.headingsDerived, 4u);
    EXPECT_EQ(c.summary.endsWithoutHeading, 1u);
    EXPECT_EQ(c.summary.endsWithoutPosition, 1u);
}

// The EGLL rows above keep the table's 90 where this function gives 89.665, so a heading in the
// table goes before the derived one.
TEST(RunwayConvert, BearingAwayFromTheAxes) {
    // From Heathrow's 09L to 27R (the table gives 90 for it), and south-west across the equator.
    EXPECT_NEAR(InitialBearing(51.47749, -0.489439, 51.477681, -0.433227), 89.665, 0.001);
    // A little under 225, because a great circle does not keep one compass direction. The result
    // counts clockwise from north and is not negative for a westward course.
    EXPECT_NEAR(InitialBearing(0, 0, -1, -1), 224.996, 0.001);
}

// A closed runway is counted once, as a runway and not by its ends. H1 has a position and a
// heading, so the missing number is the only reason to drop it.
TEST(RunwayConvert, ClosedRunwaysAndIdentsWithoutANumberAreLeftOut) {
    const Converted c = Convert(header +
                                "1,1,\"AAAA\",1000,50,x,0,1,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n"
                                "2,2,\"BBBB\",100,50,x,0,0,H1,1.0,10.0,,90,,,,,,,\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines, "");
    EXPECT_EQ(c.summary.closedRunways, 1u);
    EXPECT_EQ(c.summary.endsWithoutNumber, 1u);
}

// Either sign is enough and drops both ends: 13W with 31 goes, and so does ASPH with 09 and 27W.
// The surface is matched without regard to case and also inside a phrase, as in "Summer water.",
// while "lake" is not a match. Of the other letters, T adds 9 to the code, so 04T gives 49.
TEST(RunwayConvert, WaterRunwaysAreLeftOutAndTheLandRunwayBesideThemKept) {
    // Each case: a runway of the same airport, before a land runway that is always kept. A water
    // lane is known by its surface (in each spelling the table uses) or by a W after an end's
    // number.
    const struct {
        const char* surface;
        const char* leIdent;
        const char* heIdent;
        const char* written;  // the case's own lines, empty when it is left out
    } cases[] = {
        {"WATER", "04W", "22W", ""},
        {"WATER", "04", "22", ""},
        {"Water", "18", "36", ""},
        {"water", "N", "S", ""},
        {"WATER-E", "9", "27", ""},
        {"WATER-G", "13", "31", ""},
        {"WAT", "09", "27", ""},
        {"Summer water.", "05", "23", ""},
        {"TURF", "4W", "22W", ""},
        {"", "13W", "31", ""},
        {"ASPH", "09", "27W", ""},
        // Land that only looks like water, and letters other than W after the number.
        {"lakebed", "04", "22",
         "PHNL,40,21.3147,-157.922,0,45,5000,lakebed,300,0,0,0,0\n"
         "PHNL,220,21.3347,-157.902,0,225,5000,lakebed,300,0,0,0,0\n"},
        {"Ice - frozen lake", "04L", "22R",
         "PHNL,41,21.3147,-157.922,0,45,5000,Ice - frozen lake,300,0,0,0,0\n"
         "PHNL,222,21.3347,-157.902,0,225,5000,Ice - frozen lake,300,0,0,0,0\n"},
        {"Dry Lake", "04T", "22",
         "PHNL,49,21.3147,-157.922,0,45,5000,Dry Lake,300,0,0,0,0\n"
         "PHNL,220,21.3347,-157.902,0,225,5000,Dry Lake,300,0,0,0,0\n"},
    };
    // Placed after the case's row, so a converter that lost its place while skipping a runway
    // would lose this one as well.
    const std::string land =
        "1,1,\"PHNL\",12360,200,\"ASPH-G\",1,0,\"08L\",21.3252,-157.943,12,90,,\"26R\",21.3252,"
        "-157.907,9,270,\n";
    const std::string landWritten =
        "PHNL,81,21.3252,-157.943,12,90,12360,ASPH-G,200,0,0,0,0\n"
        "PHNL,262,21.3252,-157.907,9,270,12360,ASPH-G,200,0,0,0,0\n";
    for (const auto& c : cases) {
        const std::string row = std::string("2,1,\"PHNL\",5000,300,\"") + c.surface + "\",0,0,\"" +
                                c.leIdent + "\",21.3147,-157.922,0,45,,\"" + c.heIdent +
                                "\",21.3347,-157.902,0,225,\n";
        const Converted result = Convert(header + row + land);
        ASSERT_TRUE(result.ok) << row << result.error.message;
        EXPECT_EQ(result.lines, c.written + landWritten) << row;
        // An empty `written` means that the case is a water runway, which is counted once.
        EXPECT_EQ(result.summary.waterRunways, *c.written == '\0' ? 1u : 0u) << row;
        // Runways count as read, whether or not they are left out.
        EXPECT_EQ(result.summary.runways, 2u) << row;
    }
}

// Names not asked for are passed over without a fault.
TEST(RunwayConvert, AirportFilter) {
    const std::string table = header +
                              "1,1,\"AAAA\",1000,50,x,0,0,09,0.0,10.0,,90,,27,0.0,10.1,,270,\n"
                              "2,2,\"BBBB\",1000,50,x,0,0,09,1.0,10.0,,90,,27,1.0,10.1,,270,\n";
    const Converted c = Convert(table, {.airports = {"BBBB", "ZZZZ"}});
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "BBBB,90,1,10,0,90,1000,x,50,0,0,0,0\n"
              "BBBB,270,1,10.1,0,270,1000,x,50,0,0,0,0\n");
    // ZZZZ was asked for but is not in the table, so it is missing here. That is how a caller can
    // tell which names matched nothing.
    EXPECT_EQ(c.summary.airportsFound, std::set<std::string>{"BBBB"});
}

// The code is the number times ten plus a digit for the letter: none 0, L 1, R 2, C 3, T 9. So 18C
// gives 183 and 02T gives 29. Anything but one or two digits with at most one letter gives -1.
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
    // A complete row of 26 fields, so the cases using it fail only for what surrounds it: no
    // airport header before it, or no 99 after it.
    const std::string runway =
        "100 30 1 0 0 0 0 0 09 0.0 10.0 0 0 0 0 0 0 27 0.0 10.01 0 0 0 0 0 0\n";
    const struct {
        std::string input;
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
        // apt.dat
        {"I\n", 2, "the file ends before the line with its version"},
        {"A\nVersion 1000\n99\n", 2, "the second line does not start with the version of the file"},
        {"I\n810 Version\n99\n", 2,
         "apt.dat version 810: only versions from 850 on are read (their runways are rows 100)"},
        {"I\n1000\n" + runway + "99\n", 3,
         "a runway or helipad row before the first airport header"},
        {"I\n1000\n\n1 10 0 TST1\n", 4,
         "an airport header needs its elevation, two flags and its ident; this one has 3 fields "
         "after its code"},
        {"I\n1000\n1 high 0 0 TST1\n99\n", 3,
         "field 2 (airport elevation in feet): \"high\" is not a number from -100000000 to "
         "100000000"},
        {"I\n1000\n1 10 0 0 TST1\n100 30 1 0 0 0 0 0 09 0.0 10.0 0 0 0 0 0 0 27 0.0 10.01\n99\n", 4,
         "a land runway row has 26 fields; this one has 20"},
        {"I\n1000\n1 10 0 0 TST1\n"
         "100 30 1 0 0 0 0 0 09 north 10.0 0 0 0 0 0 0 27 0.0 10.01 0 0 0 0 0 0\n99\n",
         4, "field 10 (latitude of the first end): \"north\" is not a number from -90 to 90"},
        {"I\n1000\n1 10 0 0 TST1\n"
         "100 30 1 0 0 0 0 0 09 0.0 10.0 0 0 0 0 0 0 27 0.0 190.0 0 0 0 0 0 0\n99\n",
         4, "field 20 (longitude of the second end): \"190.0\" is not a number from -180 to 180"},
        {"I\n1000\n1 10 0 0 TST1\n"
         "100 -30 1 0 0 0 0 0 09 0.0 10.0 0 0 0 0 0 0 27 0.0 10.01 0 0 0 0 0 0\n99\n",
         4, "field 2 (runway width in metres): \"-30\" is not a number from 0 to 1000000"},
        {"I\n1000\n1 10 0 0 TST1\n" + runway, 4,
         "the file ends without its last row \"99\": is it cut short?"},
    };
    for (const auto& c : cases) {
        const Converted result = Convert(c.input);
        EXPECT_FALSE(result.ok) << c.message;
        EXPECT_EQ(result.error.line, c.line) << c.message;
        // The whole text is compared, so changing the wording of a message means changing it here
        // too.
        EXPECT_EQ(result.error.message, c.message);
    }
}

// apt.dat. The rows are made up by hand; the expected lengths and headings were worked out apart
// from the converter (as vectors on a sphere of radius 6371008.8 m, 1 ft = 0.3048 m).

// Everything after the version line.
const std::string airports =
    // A land airport 120 ft high.
    "1   120 1 0 TST1 Test Field One\n"
    // 09/27 along the equator from 10.00 E to 10.01 E (1111.95 m), 30.48 m wide, 27 with a
    // threshold displaced by 60.96 m.
    "100 30.48 1 0 0.25 0 2 1 09 0.00000000 10.00000000 0.00 0.00 2 0 0 0 "
    "27 0.00000000 10.01000000 60.96 0.00 2 0 0 0\n"
    // 36L/18R north along the meridian 10.02 E (2223.90 m), 45 m wide, tabs and a CR LF.
    "100\t45.00\t2 0 0.25 0 2 1 36L 0.00000000 10.02000000 100.00 30.00 3 0 0 0\t"
    "18R 0.02000000 10.02000000 0.00 0.00 3 0 0 0\r\n"
    "102 H1 0.01000000 10.03000000 90.00 20.00 20.00 1 0 0 0.25 0\n"
    "101 50.00 0 08 0.05000000 10.00000000 26 0.05000000 10.02000000\n"
    "110 2 0.25 90.00 A taxiway, skipped\n"
    "1302 city Nowhere\n"
    "\n"
    // 13/31 in mid latitudes, turf, 25 m wide, 31 displaced by 150 m; the airport below sea
    // level.
    "1 -11 0 0 TST2 Test Field Two\n"
    "100 25.00 3 0 0.25 0 0 0 13 47.50000000 8.50000000 0.00 0.00 1 0 0 0 "
    "31 47.49000000 8.52000000 150.00 0.00 1 0 0 0\n"
    // A heliport and a seaplane base: their helipad and water runways are left out.
    "17 40 0 0 TSTH [H] Test Heliport\n"
    "102 H1 1.00000000 11.00000000 0.00 15.00 15.00 2 0 0 0.25 0\n"
    "16 0 0 0 TSTS [S] Test Seaplane Base\n"
    "100 60.00 13 0 0.25 0 0 0 09 2.00000000 12.00000000 0.00 0.00 0 0 0 0 "
    "27 2.00000000 12.02000000 0.00 0.00 0 0 0 0\n"
    "101 60.00 0 18 2.10000000 12.00000000 36 2.09000000 12.00000000\n"
    // A closed airport: its runway is left out.
    "1 50 0 0 TSTX [X] Closed Field\n"
    "100 30.00 1 0 0.25 0 2 1 09 3.00000000 13.00000000 0.00 0.00 2 0 0 0 "
    "27 3.00000000 13.01000000 0.00 0.00 2 0 0 0\n"
    // South and east of the equator: 16C/34C, gravel, 18 m wide.
    "1 25 0 0 TST5 Test Field Five\n"
    "100 18.00 5 0 0.25 0 0 0 16C -33.90000000 151.17000000 0.00 0.00 1 0 0 0 "
    "34C -33.93000000 151.18000000 0.00 0.00 1 0 0 0\n"
    "99\n"
    "1 0 0 0 LATE Rows after 99 are not read\n";

// The two opening lines are kept apart from `airports`, so that another test can put other
// versions in front of the same rows.
const std::string aptDat = "I\n1000 Version - made by hand for Tarvik's tests.\n" + airports;

// Metres become whole feet, rounded to the nearest: 1111.95 / 0.3048 = 3648.1 gives 3648, and 45 /
// 0.3048 = 147.6 gives 148. Both ends take the elevation from the airport's header. Surface codes
// 1, 2, 3 and 5 come out as ASP, CON, TURF and GRVL.
const std::string converted =
    "TST1,90,0,10,120,90,3648,ASP,100,0,0,0,0\n"
    "TST1,270,0,10.01,120,270,3648,ASP,100,0,0,0,200\n"
    "TST1,361,0,10.02,120,0,7296,CON,148,0,0,0,328\n"
    "TST1,182,0.02,10.02,120,180,7296,CON,148,0,0,0,0\n"
    "TST2,130,47.5,8.5,-11,126.5,6133,TURF,82,0,0,0,0\n"
    "TST2,310,47.49,8.52,-11,306.5,6133,TURF,82,0,0,0,492\n"
    "TST5,163,-33.9,151.17,25,164.5,11355,GRVL,59,0,0,0,0\n"
    "TST5,343,-33.93,151.18,25,344.5,11355,GRVL,59,0,0,0,0\n";

TEST(RunwayConvertAptDat, BothEndsOfEachLandRunway) {
    const Converted c = Convert(aptDat);
    ASSERT_TRUE(c.ok) << c.error.line << ": " << c.error.message;
    EXPECT_EQ(c.lines, converted);
    EXPECT_EQ(c.summary.aptDatVersion, 1000);
    // LATE is not among them: reading stops at the row 99.
    EXPECT_EQ(c.summary.airports, 6u);
    // Only rows 100 count here, including the closed one and the one with surface 13. Four of the
    // six are written, which makes the eight ends below.
    EXPECT_EQ(c.summary.runways, 6u);
    EXPECT_EQ(c.summary.endsWritten, 8u);
    EXPECT_EQ(c.summary.closedRunways, 1u);
    // Two rows 101 and the row 100 with surface 13. That last one is counted both as a runway and
    // as water.
    EXPECT_EQ(c.summary.waterRunways, 3u);
    EXPECT_EQ(c.summary.helipads, 2u);
}

TEST(RunwayConvertAptDat, VersionsAndFirstLines) {
    for (const char* head : {"I\n850 Version - made by hand\n", "A\r\n1100 Generated by hand\r\n",
                             "I \n1000\n", "I\n1200 A newer version, read as 1100\n"}) {
        const Converted c = Convert(head + airports);
        ASSERT_TRUE(c.ok) << head << c.error.message;
        EXPECT_EQ(c.lines, converted) << head;
    }
}

// The counters cover only the airports asked for: no helipads, since those belong to TST1 and
// TSTH. TSTX counts as found although its one runway is closed and gives no line.
TEST(RunwayConvertAptDat, AirportFilter) {
    const Converted c = Convert(aptDat, {.airports = {"TST2", "TSTX", "ZZZZ"}});
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "TST2,130,47.5,8.5,-11,126.5,6133,TURF,82,0,0,0,0\n"
              "TST2,310,47.49,8.52,-11,306.5,6133,TURF,82,0,0,0,492\n");
    EXPECT_EQ(c.summary.airports, 2u);
    EXPECT_EQ(c.summary.closedRunways, 1u);
    EXPECT_EQ(c.summary.helipads, 0u);
    // The parentheses are needed because the preprocessor would take the comma inside the braces
    // as the start of another macro argument.
    EXPECT_EQ(c.summary.airportsFound, (std::set<std::string>{"TST2", "TSTX"}));
}

// One bad end does not cost the other: 27 is written although its partner xxx has no number, and
// xxx still supplies the position for the length and heading of 27.
TEST(RunwayConvertAptDat, OddEnds) {
    const Converted c = Convert(
        "I\n1000\n1 0 0 0 ODD1 Odd\n"
        // Both ends in one place: no heading, nothing written.
        "100 30 1 0 0 0 0 0 09 1.0 1.0 0 0 0 0 0 0 27 1.0 1.0 0 0 0 0 0 0\n"
        // An end without a runway number; a negative displacement taken as none; a surface
        // code without a word of the table.
        "100 30 99 0 0 0 0 0 xxx 0.0 1.0 0 0 0 0 0 0 27 0.0 1.01 -20.0 0 0 0 0 0\n"
        "99\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    // The surface code 99 is passed on as it stands. 0.01 degrees of longitude at the equator give
    // 3648 ft, and 30 m give 98 ft.
    EXPECT_EQ(c.lines, "ODD1,270,0,1.01,0,270,3648,99,98,0,0,0,0\n");
    // Both ends of the first runway: two equal positions have no bearing between them.
    EXPECT_EQ(c.summary.endsWithoutHeading, 2u);
    EXPECT_EQ(c.summary.endsWithoutNumber, 1u);
}

// The input file as the program reads it, plain or gzip-compressed.
class RunwayConvertInputFile : public ::testing::Test {
  protected:
    // The folder is named after the running test, so tests do not share files. Removing it first
    // clears what an interrupted run may have left.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 (std::string("tarvik-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The stream is a temporary, closed at the end of its statement, so the file is complete when
    // the path is returned. Binary mode keeps CR LF as given.
    std::string WritePlain(const std::string& name, const std::string& text) const {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // gzwrite returns the number of uncompressed bytes it took, which is why it is compared with
    // the size of the text. The file is whole only after gzclose, which writes out the remaining
    // data and the trailer.
    std::string WriteGzip(const std::string& name, const std::string& text) const {
        const std::string path = (folder / name).string();
        gzFile file = gzopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
        EXPECT_EQ(gzclose(file), Z_OK);
        return path;
    }

    std::filesystem::path folder;
};

TEST_F(RunwayConvertInputFile, GzipAndPlainGiveTheSameLines) {
    // Many airports, so that the text spans several of the reader's chunks.
    std::string many = "I\n1000 Version\n";
    for (int i = 0; i < 4000; ++i) {
        // Cut before the closing row, because a 99 in the middle would end the reading after the
        // first copy.
        many += airports.substr(0, airports.find("99\n"));
    }
    many += "99\n";
    for (const std::string& text : {aptDat, many}) {
        for (const bool compressed : {false, true}) {
            const std::string path =
                compressed ? WriteGzip("apt.dat.gz", text) : WritePlain("apt.dat", text);
            InputFile file;
            ASSERT_TRUE(file.Open(path));
            // InputFile serves as the stream's buffer and is not owned by it, so it has to be
            // declared first and outlive the stream.
            std::istream in(&file);
            const Converted c = Convert(in);
            ASSERT_TRUE(c.ok) << c.error.line << ": " << c.error.message;
            EXPECT_EQ(file.Compressed(), compressed);
            // Asked for separately from `ok`, since trouble in the compressed data is reported by
            // the file and not by the converter.
            EXPECT_EQ(file.Fault(), "");
            // Each copy of the rows gives 8 ends, so the long text gives 8 * 4000 = 32000.
            EXPECT_EQ(c.summary.endsWritten, 8u * (text == many ? 4000 : 1));
            // The exact lines are known for the short text; the long one is checked by its count.
            if (text == aptDat) {
                EXPECT_EQ(c.lines, converted);
            }
        }
    }
}

TEST_F(RunwayConvertInputFile, TheRunwayTableMayBeCompressedToo) {
    // 15 columns instead of 20: columns are found by name, and some may be absent. Without a
    // surface column that field is written empty, and without a closed column the runway counts as
    // open.
    const std::string table =
        "airport_ident,length_ft,width_ft,le_ident,le_latitude_deg,le_longitude_deg,"
        "le_elevation_ft,le_heading_degT,le_displaced_threshold_ft,he_ident,he_latitude_deg,"
        "he_longitude_deg,he_elevation_ft,he_heading_degT,he_displaced_threshold_ft\n"
        "AAAA,1000,50,09,0.0,10.0,5,90,,27,0.0,10.1,6,270,\n";
    InputFile file;
    ASSERT_TRUE(file.Open(WriteGzip("runways.csv.gz", table)));
    std::istream in(&file);
    const Converted c = Convert(in);
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.lines,
              "AAAA,90,0,10,5,90,1000,,50,0,0,0,0\n"
              "AAAA,270,0,10.1,6,270,1000,,50,0,0,0,0\n");
}

TEST_F(RunwayConvertInputFile, CutShortCompressedDataIsAFault) {
    const std::string whole = WriteGzip("whole.gz", aptDat);
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    InputFile file;
    // Half of a real gzip file: it starts like a good one, so Open succeeds and the damage shows
    // only while reading.
    ASSERT_TRUE(file.Open(WritePlain("cut.gz", bytes.substr(0, bytes.size() / 2))));
    std::istream text(&file);
    // The result is ignored, because the shortened text may bring a fault of the converter's own.
    // The reading itself is what makes InputFile notice the early end.
    Convert(text);
    EXPECT_EQ(file.Fault(), "the compressed data is cut short");
}

TEST_F(RunwayConvertInputFile, AMissingFileDoesNotOpen) {
    InputFile file;
    // SetUp has just emptied the folder, so this name cannot exist.
    EXPECT_FALSE(file.Open((folder / "none.dat").string()));
}

}  // namespace
