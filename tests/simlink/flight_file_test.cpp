// The flight file of the stand-in: its parser, its errors and the row that holds at a tick.
#include "standin/flight_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "standin/sim_standin.h"

namespace {

const std::string Header = "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n";
// The same nine columns with three raw ones behind them. The header a text carries decides whether
// its rows must have 9 or 12 values.
const std::string RawHeader =
    "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw\n";

TEST(FlightFile, ReadsRowsSkippingCommentsAndBlankLines) {
    // The first row ends in \r\n and the last has blanks around its values and a plus sign; none
    // of that may spoil a number. The ticks jump from 1 to 10, as they need only rise.
    const std::string text = "# a taxi\n\n" + Header +
                             "1,47.5,-122.25,359.9,15.5,0,1,5,0\r\n"
                             "  # a comment between rows\n"
                             "\t\n"
                             "10, -33.9 , 151.2 ,0,+120,2500.75,0,-1,-700.5\n";
    std::vector<FlightRow> rows;
    std::string error;
    ASSERT_TRUE(ParseFlightText(text, "f.csv", rows, error)) << error;
    // An ASSERT, because rows[1] below would be out of bounds if a row were missing.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].tick, 1u);
    EXPECT_EQ(rows[0].line, 4u);
    EXPECT_DOUBLE_EQ(rows[0].aircraft.latitude, 47.5);
    EXPECT_DOUBLE_EQ(rows[0].aircraft.longitude, -122.25);
    EXPECT_DOUBLE_EQ(rows[0].aircraft.heading, 359.9);
    EXPECT_DOUBLE_EQ(rows[0].aircraft.groundSpeed, 15.5);
    EXPECT_TRUE(rows[0].aircraft.onGround);
    EXPECT_EQ(rows[0].aircraft.flaps, 5);
    EXPECT_EQ(rows[1].tick, 10u);
    EXPECT_EQ(rows[1].line, 7u);
    EXPECT_DOUBLE_EQ(rows[1].aircraft.latitude, -33.9);
    EXPECT_DOUBLE_EQ(rows[1].aircraft.groundSpeed, 120.0);
    EXPECT_DOUBLE_EQ(rows[1].aircraft.radioAltitude, 2500.75);
    EXPECT_FALSE(rows[1].aircraft.onGround);
    EXPECT_EQ(rows[1].aircraft.flaps, -1);
    EXPECT_DOUBLE_EQ(rows[1].aircraft.verticalSpeed, -700.5);
}

TEST(FlightFile, ReportsWhatIsWrongWithFileAndLine) {
    const std::string row = "1,0,0,0,0,0,1,0,0\n";
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty file", "", "f.csv:1: no header line"},
        {"comments only", "# nothing\n\n", "f.csv:2: no header line"},
        {"header only", "# x\n" + Header, "f.csv:2: no rows after the header"},
        {"bad header", "tick,lat,lon\n" + row, "f.csv:1: expected the header"},
        {"columns in another order", "lat,tick,lon,heading,gs,ra,on_ground,flaps,vs\n",
         "f.csv:1: expected the header"},
        {"too few values", Header + "1,0,0,0,0,0,1,0\n", "f.csv:2: expected 9 values"},
        {"too many values", Header + "1,0,0,0,0,0,1,0,0,0\n", "f.csv:2: expected 9 values"},
        {"tick not a number", Header + "x,0,0,0,0,0,1,0,0\n", "f.csv:2: tick:"},
        {"tick with a fraction", Header + "1.5,0,0,0,0,0,1,0,0\n", "f.csv:2: tick:"},
        {"tick 0", Header + "0,0,0,0,0,0,1,0,0\n", "f.csv:2: tick:"},
        {"tick beyond 32 bits", Header + "4294967296,0,0,0,0,0,1,0,0\n", "f.csv:2: tick:"},
        {"ticks equal", Header + row + "\n" + row, "f.csv:4: tick 1 does not follow tick 1"},
        {"ticks falling", Header + "5,0,0,0,0,0,1,0,0\n" + row,
         "f.csv:3: tick 1 does not follow tick 5"},
        {"empty value", Header + "1,,0,0,0,0,1,0,0\n", "f.csv:2: lat: \"\" is not a number"},
        {"text for a number", Header + "1,0,east,0,0,0,1,0,0\n", "f.csv:2: lon: \"east\""},
        {"number with trailing text", Header + "1,0,0,90deg,0,0,1,0,0\n", "f.csv:2: heading:"},
        {"not finite", Header + "1,nan,0,0,0,0,1,0,0\n", "f.csv:2: lat:"},
        {"infinite", Header + "1,0,0,0,inf,0,1,0,0\n", "f.csv:2: gs:"},
        {"two signs", Header + "1,+-1,0,0,0,0,1,0,0\n", "f.csv:2: lat:"},
        {"latitude beyond the pole", Header + "1,90.5,0,0,0,0,1,0,0\n", "f.csv:2: lat 90.5 is out"},
        {"longitude 180", Header + "1,0,180,0,0,0,1,0,0\n", "f.csv:2: lon 180 is out"},
        {"heading 360", Header + "1,0,0,360,0,0,1,0,0\n", "f.csv:2: heading 360 is out"},
        {"heading negative", Header + "1,0,0,-1,0,0,1,0,0\n", "f.csv:2: heading -1 is out"},
        {"ground speed negative", Header + "1,0,0,0,-0.5,0,1,0,0\n", "f.csv:2: gs -0.5 is out"},
        {"ground speed too high", Header + "1,0,0,0,32768,0,1,0,0\n", "f.csv:2: gs 32768 is out"},
        {"radio altitude negative", Header + "1,0,0,0,0,-1,1,0,0\n", "f.csv:2: ra -1 is out"},
        {"on_ground 2", Header + "1,0,0,0,0,0,2,0,0\n", "f.csv:2: on_ground:"},
        {"flaps with a fraction", Header + "1,0,0,0,0,0,1,0.5,0\n", "f.csv:2: flaps:"},
        {"flaps beyond 32 bits", Header + "1,0,0,0,0,0,1,2147483648,0\n", "f.csv:2: flaps:"},
        {"vs too large", Header + "1,0,0,0,0,0,1,0,-2000000\n", "f.csv:2: vs -2000000 is out"},
        {"raw columns without the raw header", Header + "1,0,0,0,0,0,1,0,0,1,2,3\n",
         "f.csv:2: expected 9 values"},
        {"raw header, nine values", RawHeader + row, "f.csv:2: expected 12 values"},
        {"raw header, latitude a fraction", RawHeader + "1,0,0,0,0,0,1,0,0,1.5,0,0\n",
         "f.csv:2: lat_raw:"},
        {"raw header, longitude beyond 64 bits",
         RawHeader + "1,0,0,0,0,0,1,0,0,0,9223372036854775808,0\n", "f.csv:2: lon_raw:"},
        {"raw header, vs beyond 32 bits", RawHeader + "1,0,0,0,0,0,1,0,0,0,0,2147483648\n",
         "f.csv:2: vs_raw:"},
        {"raw columns in another order",
         "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lon_raw,lat_raw,vs_raw\n",
         "f.csv:1: expected the header"},
    };
    for (const auto& c : cases) {
        std::vector<FlightRow> rows;
        std::string error;
        EXPECT_FALSE(ParseFlightText(c.text, "f.csv", rows, error)) << c.name;
        // Only the start of the message is compared, so a case can stop where the wording no
        // longer matters; the full message is printed on a mismatch.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
    }
}

// A recorded flight: the raw columns after the nine.
TEST(FlightFile, ReadsTheRawColumns) {
    // The second row pairs ordinary decimals with raw values at the ends of their integer types:
    // raw columns are taken as they stand and not checked against the decimal ones.
    const std::string text =
        "# recorded\n"
        "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw\n"
        "5,48.3681082000,11.8369003000,263,170,2100,0,0,0,23086199698988324,606534084611432832,0\n"
        "6,-1,-1,0,0,0,1,0,-299,-9223372036854775808,9223372036854775807,-2147483648\n";
    std::vector<FlightRow> rows;
    std::string error;
    ASSERT_TRUE(ParseFlightText(text, "f.csv", rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].aircraft.latitudeRaw, 23086199698988324);
    EXPECT_EQ(rows[0].aircraft.longitudeRaw, 606534084611432832);
    EXPECT_EQ(rows[0].aircraft.verticalSpeedRaw, 0);
    EXPECT_DOUBLE_EQ(rows[0].aircraft.latitude, 48.3681082);
    EXPECT_EQ(rows[1].aircraft.latitudeRaw, std::numeric_limits<std::int64_t>::min());
    // 2^63 - 1 has no exact double; read by way of one it would round up to 2^63 and no longer
    // fit. This row therefore needs a true 64-bit integer parse.
    EXPECT_EQ(rows[1].aircraft.longitudeRaw, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rows[1].aircraft.verticalSpeedRaw, std::numeric_limits<std::int32_t>::min());

    // Without them nothing raw is served.
    ASSERT_TRUE(ParseFlightText(Header + "1,0,0,0,0,0,1,0,0\n", "f.csv", rows, error)) << error;
    // The vector still held the two raw rows when it was passed in again. Were new rows appended
    // instead of replacing them, rows[0] would still carry its raw latitude.
    EXPECT_FALSE(rows[0].aircraft.latitudeRaw);
    EXPECT_FALSE(rows[0].aircraft.verticalSpeedRaw);
}

TEST(FlightFile, ReadsTheAircraftsTitlesAndServesTheOneOfEachTick) {
    // Before the header, "# aircraft" names the title from tick 0 on; after it, a title comment
    // needs a tick, so the one without is ignored. Title ticks need no row of their own: 20 and 40
    // lie between the rows at 1 and 50. Tick 40 is written before 20 to make the sorting show.
    const std::string text = "# a flight\n# aircraft Cessna C172P [c172p]  \r\n" + Header +
                             "1,0,0,0,0,0,1,0,0\n"
                             "# 40 aircraft Boeing 737-800\n"
                             "# aircraft not a title after the header\n"
                             "# 20 aircraft\n"
                             "#50 aircraftX is none\n"
                             "50,0,0,0,0,0,1,0,0\n";
    std::vector<FlightRow> rows;
    std::vector<FlightTitle> titles;
    std::string error;
    ASSERT_TRUE(ParseFlightText(text, "f.csv", rows, error, &titles)) << error;
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0].tick, 0u);
    // The line ends in \r\n: the carriage return goes, while the two blanks before it stay.
    EXPECT_EQ(titles[0].title, "Cessna C172P [c172p]  ");  // as written, to the line end
    EXPECT_EQ(titles[1].tick, 20u);                        // in the order of their ticks
    EXPECT_EQ(titles[1].title, "");
    EXPECT_EQ(titles[2].tick, 40u);
    EXPECT_EQ(titles[2].title, "Boeing 737-800");

    SimStandIn standIn;
    InitStandIn(standIn);
    const auto served = [&standIn]() {
        // One zeroed byte more than the field, so the string built from it still ends when the
        // title fills the whole field.
        char field[AircraftTitleFieldSize + 1] = {};
        PeekOffset(standIn, AircraftTitleOffset, field, AircraftTitleFieldSize);
        return std::string(field);
    };
    // A title holds until the tick of the next one: 19 is the last tick of the first title, and 39
    // the last of the empty one from tick 20.
    ServeFlightTitle(standIn, titles, 19);
    EXPECT_EQ(served(), "Cessna C172P [c172p]  ");
    ServeFlightTitle(standIn, titles, 39);
    // The empty title has to replace the Cessna's; were it treated as no title, the old text would
    // still be read here.
    EXPECT_EQ(served(), "");
    ServeFlightTitle(standIn, titles, 1000);
    EXPECT_EQ(served(), "Boeing 737-800");
    ServeAircraftTitle(standIn, std::string(300, 'x'));
    EXPECT_EQ(served(), std::string(256, 'x'));  // cut to the field, no zero
}

TEST(FlightFile, EdgesOfTheRangesAreAccepted) {
    // Latitude includes both poles, but longitude includes -180 and not 180, and heading stops
    // short of 360. Together with the refused values above, these rows pin each limit from both
    // sides.
    const std::string text = Header +
                             "1,-90,-180,0,0,0,0,-2147483648,-1000000\n"
                             "4294967295,90,179.999999,359.999,32767.9,32767.9,1,2147483647,"
                             "1000000\n";
    std::vector<FlightRow> rows;
    std::string error;
    ASSERT_TRUE(ParseFlightText(text, "f.csv", rows, error)) << error;
    EXPECT_EQ(rows[1].tick, 4294967295u);
}

TEST(FlightFile, MissingFileIsReportedAtLineZero) {
    std::vector<FlightRow> rows;
    std::string error;
    EXPECT_FALSE(LoadFlightFile("/nonexistent/flight.csv", rows, error));
    EXPECT_EQ(error, "/nonexistent/flight.csv:0: cannot read the flight file");
    // On some platforms a folder can be opened as a stream and fails only when read, so checking
    // the open alone would not be enough.
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(LoadFlightFile(folder, rows, error));  // a folder is no flight file
    EXPECT_EQ(error, folder + ":0: cannot read the flight file");
}

TEST(FlightFile, LoadsFromDisk) {
    const auto path = std::filesystem::temp_directory_path() / "tarvik-flight-file-test.csv";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. Flaps is the eighth value, 6, and its neighbours 0 and 7 differ,
    // so a shifted column would show.
    std::ofstream(path) << Header << "3,1,2,3,4,5,0,6,7\n";
    std::vector<FlightRow> rows;
    std::string error;
    ASSERT_TRUE(LoadFlightFile(path.string(), rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].aircraft.flaps, 6);
    std::filesystem::remove(path);
}

TEST(FlightFile, RowThatHoldsAtATick) {
    std::vector<FlightRow> rows(3);
    rows[0].tick = 5;
    rows[1].tick = 10;
    rows[2].tick = 20;
    // A row holds from its own tick up to the one before the next row's: 9 still gives row 0, 10
    // gives row 1. Ticks before the first row get the first, and ticks after the last keep the
    // last.
    const struct {
        std::uint32_t tick;
        std::size_t row;
    } cases[] = {{0, 0}, {1, 0}, {5, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {4294967295u, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(RowIndexAt(rows, c.tick), c.row) << "tick " << c.tick;
        // Comparing addresses shows that RowAt refers to the element inside the vector and not to
        // a copy, so the reference lasts only as long as that element.
        EXPECT_EQ(&RowAt(rows, c.tick), &rows[c.row]) << "tick " << c.tick;
    }
}

}  // namespace
