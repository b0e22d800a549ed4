// tarvik-fg's FlightGear side: the protocol lines it takes and drops, the values the program then
// reads (through the real sample, flaps read and touchdown read over the in-process link), the
// vertical speed latched at touchdown, capture files turned into flight files that serve exactly
// what the bridge served, and the telnet command line made safe.
#include "tools/fg/fg_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "advisory/advisory_state.h"
#include "simlink/aircraft_sample.h"
#include "standin/flight_file.h"
#include "tests/support/test_world.h"
#include "tools/fg/fg_telnet.h"

namespace {

// A datagram on runway 08L at Honolulu, standing, every wheel on the ground.
const std::string Standing =
    "12.400,21.325199130,-157.942993200,89.5000,0.0000,3.212,1,1,1,0.0000,0.0000,0";

// Reports a refused line but still returns, because the ASSERT macros cannot be used in a function
// that returns a value. The caller then goes on with whatever the parser left in the datagram.
FgDatagram Parsed(const std::string& line) {
    FgDatagram datagram;
    std::string why;
    EXPECT_TRUE(ParseDatagram(line, datagram, why)) << line << ": " << why;
    return datagram;
}

// `line` with the value at `index` (0-based, in the protocol's order) replaced.
std::string With(std::string line, std::size_t index, const std::string& value) {
    // Start of the wanted value. With index 0 the loop does not run and it stays at the line's
    // first character.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < index; ++i) {
        // Moves to just after the next comma: in `Standing` the first one is at position 6, so
        // index 1 begins at 7. The line must have at least `index` commas; past the last one find
        // gives npos, and adding 1 wraps round to the start of the line.
        begin = line.find(',', begin) + 1;
    }
    // No comma follows the last value (index 11), so this is npos and the replacement runs to the
    // end of the line.
    const std::size_t end = line.find(',', begin);
    return line.replace(begin, end == std::string::npos ? std::string::npos : end - begin, value);
}

TEST(FgDatagram, ReadsEachValueInItsUnits) {
    // The numbers all differ from one another, so a value taken from the wrong place in the line
    // cannot pass for the right one.
    const FgDatagram datagram = Parsed(
        "851.250,21.318300250,-157.923004200,53.1250,61.5000,412.500,0,1,0,0.6667,-8.2500,1");
    // Exact comparison is meant, here and below: the text and the literal are the same decimal
    // number and must give the same double, whatever zeros trail in the text.
    EXPECT_EQ(datagram.elapsedSeconds, 851.25);
    EXPECT_EQ(datagram.latitude, 21.31830025);
    EXPECT_EQ(datagram.longitude, -157.9230042);
    EXPECT_EQ(datagram.heading, 53.125);
    EXPECT_EQ(datagram.groundSpeed, 61.5);
    EXPECT_EQ(datagram.altitudeAgl, 412.5);
    EXPECT_FALSE(datagram.noseWow);
    EXPECT_TRUE(datagram.leftWow);
    EXPECT_FALSE(datagram.rightWow);
    EXPECT_EQ(datagram.flapsLever, 0.6667);
    // Still in feet per second, negative when descending; the conversion to served units comes
    // later, in ConvertDatagram.
    EXPECT_EQ(datagram.verticalSpeed, -8.25);
    EXPECT_TRUE(datagram.frozen);
}

TEST(FgDatagram, DropsWhatIsNotTheProtocol) {
    // An empty line counts as one value. Thirteen values are refused, although the fourteen of a
    // line with the two aircraft texts are taken. A value must be used up entirely ("12 " fails
    // for its blank), and "1e999" fails as not finite because it overflows a double.
    const struct {
        std::string line;
        // The whole message, compared exactly: the value's protocol name and its text in quotes.
        // Bytes that cannot be printed appear as "?", so that a damaged datagram cannot upset the
        // console.
        const char* why;
    } cases[] = {
        {"", "1 values, expected 12"},
        {"garbage", "1 values, expected 12"},
        {Standing + ",0", "13 values, expected 12"},
        {Standing.substr(0, Standing.rfind(',')), "11 values, expected 12"},
        {With(Standing, 1, "nan"), "latitude-deg \"nan\" is not a finite number"},
        {With(Standing, 2, "-inf"), "longitude-deg \"-inf\" is not a finite number"},
        {With(Standing, 3, ""), "heading-deg \"\" is not a finite number"},
        {With(Standing, 4, "12 "), "groundspeed-kt \"12 \" is not a finite number"},
        {With(Standing, 5, "1e999"), "altitude-agl-ft \"1e999\" is not a finite number"},
        {With(Standing, 1, "90.5"), "latitude-deg \"90.5\" is out of range"},
        {With(Standing, 2, "-180.001"), "longitude-deg \"-180.001\" is out of range"},
        {With(Standing, 4, "-1"), "groundspeed-kt \"-1\" is out of range"},
        {With(Standing, 4, "40000"), "groundspeed-kt \"40000\" is out of range"},
        {With(Standing, 9, "1.5"), "flaps-lever \"1.5\" is out of range"},
        {With(Standing, 10, "-20000"), "vertical-speed-fps \"-20000\" is out of range"},
        {With(Standing, 0, "-1.000"), "elapsed-sec \"-1.000\" is out of range"},
        {With(Standing, 6, "2"), "nose-wow \"2\" is not 0 or 1"},
        {With(Standing, 11, "yes"), "freeze \"yes\" is not 0 or 1"},
        {With(Standing, 7, "\x01\xff"), "left-wow \"??\" is not 0 or 1"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so neither values nor a message from the row before can be mistaken
        // for this one's.
        FgDatagram datagram;
        std::string why;
        EXPECT_FALSE(ParseDatagram(c.line, datagram, why)) << c.line;
        EXPECT_EQ(why, c.why) << c.line;
    }
    // What FlightGear may write and is taken.
    for (const std::string& line : {With(Standing, 6, "true"), With(Standing, 11, "false"),
                                    With(Standing, 2, "180.000000000"), With(Standing, 3, "-0.5"),
                                    With(Standing, 5, "-3.250"), With(Standing, 10, "+1.5")}) {
        // The result is dropped; the check is the expectation inside Parsed. Headings below zero
        // and heights below the ground are taken here and brought into range when they are
        // converted.
        Parsed(line);
    }
}

// The program's own reading of what the bridge serves, over the in-process link.
class FgServed : public TestWorld {
  protected:
    void Serve(const AircraftValues& values) {
        Fly(values);
        SampleAircraftState();
        ASSERT_EQ(linkConnected, true);
    }
};

TEST_F(FgServed, TheProgramReadsWhatFlightGearSent) {
    const struct {
        const char* name;
        std::string line;
        // Whole numbers as the program reads them, cut and not rounded: 89.9999 gives 89 and
        // 64.9999 gives 64. The heading wraps (360 to 0, -0.5 to 359), while the height is held
        // between 0 and 32767.
        std::int32_t heading, groundSpeed, radioAltitude;
        // Decided by the main wheels: the nose wheel alone is not on the ground, the right main
        // wheel alone is.
        bool onGround;
        // The lever's 0 to 1 spread over 0 to 16383 and rounded to the nearest: 0.3333 gives
        // 5460.45, so 5460, and 0.5 gives 8191.5, so 8192.
        std::int32_t flaps;
    } cases[] = {
        {"standing on 08L", Standing, 89, 0, 3, true, 0},
        {"short final", "900.000,21.32,-157.95,89.9999,64.9999,99.999,0,0,0,1.0000,-8.0,0", 89, 64,
         99, false, 16383},
        {"north written as 360", With(Standing, 3, "360.0000"), 0, 0, 3, true, 0},
        {"heading below zero", With(Standing, 3, "-0.5000"), 359, 0, 3, true, 0},
        {"below the ground", With(Standing, 5, "-2.500"), 89, 0, 0, true, 0},
        {"higher than served", With(Standing, 5, "50000.000"), 89, 0, 32767, true, 0},
        {"nose wheel alone", With(With(Standing, 7, "0"), 8, "0"), 89, 0, 3, false, 0},
        {"one main wheel", With(With(Standing, 6, "0"), 7, "0"), 89, 0, 3, true, 0},
        {"flaps 10 of 30", With(Standing, 9, "0.3333"), 89, 0, 3, true, 5460},
        {"flaps half: to the nearest", With(Standing, 9, "0.5000"), 89, 0, 3, true, 8192},
    };
    for (const auto& c : cases) {
        const FgDatagram datagram = Parsed(c.line);
        Serve(ConvertDatagram(datagram));
        // The position to within the raw units (less than a millionth of a millimetre).
        EXPECT_NEAR(aircraftState.latitude, datagram.latitude, 1e-12) << c.name;
        EXPECT_NEAR(aircraftState.longitude, datagram.longitude, 1e-12) << c.name;
        EXPECT_EQ(aircraftState.heading, c.heading) << c.name;
        EXPECT_EQ(aircraftState.groundSpeed, c.groundSpeed) << c.name;
        EXPECT_EQ(aircraftState.radioAltitude, c.radioAltitude) << c.name;
        EXPECT_EQ(aircraftState.onGround, c.onGround) << c.name;
        EXPECT_EQ(ReadFlapsPosition(), c.flaps) << c.name;
    }
    // 180 degrees east is the simulator's 180 west.
    Serve(ConvertDatagram(Parsed(With(Standing, 2, "180.000000000"))));
    // A full turn is 2^64 raw units, as the lon_raw values further down show. Half a turn would be
    // 2^63, one more than a signed 64-bit number can hold, and must come out as -2^63, the same
    // meridian seen from the west.
    EXPECT_EQ(aircraftState.longitude, -180.0);
}

TEST_F(FgServed, TheVerticalSpeedIsTheTouchdownsHeldOnTheGround) {
    // `Standing` with all three wheel flags (indexes 6 to 8) cleared.
    const std::string air = With(With(With(Standing, 6, "0"), 7, "0"), 8, "0");
    const struct {
        const char* name;
        std::string line;
        // Feet per second x 0.3048 x 256, rounded to the nearest: -7.5 gives -585.2, so -585.
        std::int32_t raw;  // served at 0x030C
        // The raw value turned back into feet per minute, raw x 60 x 3.28084 / 256, and cut toward
        // zero: -585 gives -449.8, so -449.
        std::int32_t fpm;  // as the program reads it
    } steps[] = {
        {"standing since the start: no touchdown", With(Standing, 10, "-0.5000"), 0, 0},
        {"climbing", With(air, 10, "10.0000"), 780, 599},  // 10 ft/s: 780.288 m/s x 256
        {"descending", With(air, 10, "-8.0000"), -624, -479},
        {"flare", With(air, 10, "-7.5000"), -585, -449},
        {"main wheels touch", With(With(Standing, 6, "0"), 10, "-2.0000"), -585, -449},
        {"rolling out", With(Standing, 10, "0.1000"), -585, -449},
        {"a bounce: in the air again", With(air, 10, "1.2000"), 94, 72},
        {"down again", With(Standing, 10, "-3.0000"), 94, 72},
    };
    // One aircraft for all rows, as the held speed lives in it and each row builds on the one
    // before. In the air the value follows the stream; on the ground it stays at the last airborne
    // one. The touch itself sends -2.0, which would be -156, yet -585 stays. A bounce replaces it,
    // so "down again" holds 94.
    FgAircraft aircraft;
    for (const auto& step : steps) {
        // The result tells whether FlightGear was restarted. The rows all carry the same clock,
        // 12.400, which counts as the same run.
        EXPECT_FALSE(TakeDatagram(aircraft, Parsed(step.line))) << step.name;
        EXPECT_EQ(aircraft.values.verticalSpeedRaw, step.raw) << step.name;
        Serve(aircraft.values);
        EXPECT_EQ(ReadTouchdownVerticalSpeed(), step.fpm) << step.name;
    }
    // FlightGear started again (its clock went back): no touchdown is known.
    EXPECT_TRUE(TakeDatagram(aircraft, Parsed(With(Standing, 0, "3.000"))));
    // The clock fell from 12.4 to 3.0, a new run, so the 94 held from the bounce is forgotten
    // although the wheels are still on the ground.
    EXPECT_EQ(aircraft.values.verticalSpeedRaw, 0);
    // A clock that stands still (paused) or steps back by less than a second is the same run.
    EXPECT_FALSE(TakeDatagram(aircraft, Parsed(With(Standing, 0, "3.000"))));
    // Back by half a second, from 3.0 to 2.5.
    EXPECT_FALSE(TakeDatagram(aircraft, Parsed(With(Standing, 0, "2.500"))));
}

class FgCapture : public ::testing::Test {
  protected:
    // Replaces the file's earlier content and returns its path, so the call can stand as
    // ReadCapture's argument. Binary mode keeps "\r\n" as written on every platform. The unnamed
    // stream is closed at the end of its statement, so the text is on disk before anyone reads it.
    std::string Write(const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Tests that wrote nothing are fine as well: remove then just fails, and its result is not
    // looked at.
    void TearDown() override { std::remove(path.c_str()); }

    std::string path = ::testing::TempDir() + "fg-capture-test.fgstream";
};

TEST_F(FgCapture, MalformedCapturesAreRefusedWithTheirLine) {
    const std::string good = "0.100 " + Standing + "\n";
    const struct {
        std::string text;
        // The number is the line at fault or, when no datagram was found, the last line read: 0
        // for an empty file, 1 after a single comment.
        std::string error;  // after the path
    } cases[] = {
        {"", ":0: no datagrams"},
        {"# only a comment\n", ":1: no datagrams"},
        {"# header\n0.100\n", ":2: expected \"<seconds> <datagram>\""},
        {"abc " + Standing + "\n", ":1: expected \"<seconds> <datagram>\""},
        {"12 " + Standing + "\n", ":1: expected \"<seconds> <datagram>\""},
        {"-0.100 " + Standing + "\n", ":1: expected \"<seconds> <datagram>\""},
        {good + "0.050 " + Standing + "\n", ":2: the time goes back"},
        {"1.0e27 " + Standing + "\n",
         ":1: the time \"1.0e27\" is out of range (at most 100000000.000 s)"},
        {good + "100000000.001 " + Standing + "\n",
         ":2: the time \"100000000.001\" is out of range (at most 100000000.000 s)"},
        {good + "# a comment after the datagrams\n", ":2: expected \"<seconds> <datagram>\""},
    };
    for (const auto& c : cases) {
        std::vector<CaptureLine> lines;
        std::string error;
        EXPECT_FALSE(ReadCapture(Write(c.text), lines, error)) << c.text;
        EXPECT_EQ(error, path + c.error) << c.text;
    }
    std::vector<CaptureLine> lines;
    std::string error;
    EXPECT_FALSE(ReadCapture(path + ".missing", lines, error));
    EXPECT_EQ(error, path + ".missing:0: cannot read the capture file");
    // A payload is taken as it came, bad or not: the bridge decides.
    ASSERT_TRUE(ReadCapture(Write("# made by hand\n\n0.000 x y\r\n" + good), lines, error));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].payload, "x y");
    EXPECT_EQ(lines[0].line, 3u);
    EXPECT_EQ(lines[1].seconds, 0.1);
    // The latest time taken: its tick is still the right one.
    ASSERT_TRUE(ReadCapture(Write("100000000.000 " + Standing + "\n"), lines, error)) << error;
    std::vector<std::string> notes;
    // Five ticks to the second, counted from 1: 100000000 s x 5 + 1 = 500000001. The "\n" in front
    // ties the match to the start of a row, so the digits cannot be found inside a longer number.
    EXPECT_NE(ConvertCapture(lines, "c", 5.0, notes).find("\n500000001,21.325199130,"),
              std::string::npos);
}

TEST_F(FgServed, ACaptureBecomesTheFlightTheBridgeServed) {
    const std::string air = With(With(With(Standing, 6, "0"), 7, "0"), 8, "0");
    // Each entry holds the seconds since the capture began, the payload, and its line in the
    // capture file. With five ticks to the second, 0.000 and 0.199 share tick 1, 0.450 falls in
    // tick 3, and 6.000 and 6.100 share tick 31.
    const std::vector<CaptureLine> capture = {
        {0.000, With(With(air, 0, "10.000"), 10, "-6.0000"), 2},
        {0.199, With(With(air, 0, "10.200"), 10, "-7.2500"), 3},  // same tick: the newer holds
        {0.200, "10.4,oops", 4},                                  // dropped
        {0.450, With(With(Standing, 0, "10.600"), 4, "55.5000"), 5},
        {6.000, With(Standing, 0, "16.200"), 6},  // after a silence of 5.55 s
        {6.100, With(Standing, 0, "1.000"), 7},   // FlightGear started again
    };
    std::vector<std::string> notes;
    const std::string flight = ConvertCapture(capture, "c.fgstream", 5.0, notes);
    // The bad datagram is reported by its line in the capture and makes no row, so tick 2 is
    // absent from the flight.
    EXPECT_EQ(notes, std::vector<std::string>{"c.fgstream:4: bad datagram: 2 values, expected 12"});
    // The descent of -7.25 ft/s is -435 ft/min, or -566 raw. Tick 3 keeps it although its datagram
    // says 0, because the wheels are down by then; the restart clears it in tick 31.
    EXPECT_EQ(flight,
              "# made by tarvik-fg --convert from c.fgstream\n"
              "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw\n"
              "1,21.325199130,-157.942993200,89.5,0,3.212,0,0,-435,10178562363865040,"
              "-8093149927211243520,-566\n"
              "3,21.325199130,-157.942993200,89.5,55.5,3.212,1,0,-435,10178562363865040,"
              "-8093149927211243520,-566\n"
              "# FlightGear silent from 0.450 s to 6.000 s: tarvik-fg closes its window "
              "meanwhile\n"
              "# FlightGear restarted at 6.100 s: tarvik-fg opens its window afresh\n"
              "31,21.325199130,-157.942993200,89.5,0,3.212,1,0,0,10178562363865040,"
              "-8093149927211243520,0\n");
    // Each row, read back as tarvik-replay reads it, serves the very offsets the bridge served.
    std::vector<FlightRow> rows;
    std::string error;
    ASSERT_TRUE(ParseFlightText(flight, "c.csv", rows, error)) << error;
    FgAircraft aircraft;
    std::size_t row = 0;
    // The datagrams behind the three rows. Entries 0 and 4 were replaced by a newer one in the
    // same tick, and entry 2 was dropped.
    for (const std::size_t index : {1, 3, 5}) {
        // The aircraft is kept across the loop, because the second row's vertical speed is the one
        // held from the first.
        TakeDatagram(aircraft, Parsed(capture[index].payload));
        SimStandIn bridge;
        InitStandIn(bridge);
        SetAircraft(bridge, aircraft.values);
        // Moves `row` on after use, so the message below counts the rows from 1.
        Fly(rows[row++].aircraft);
        EXPECT_EQ(bridge.offsets, standIn.offsets) << "row " << row;
    }
}

// The protocol's two last chunks name the aircraft: the program reads its title at 0x3D00, a
// capture keeps it for the replay, and a stream without them serves none.
TEST_F(FgServed, TheAircraftIsServedAsItsTitle) {
    // The last comma separates the short name from the description, which may have commas of its
    // own, as the second row shows. An empty part is left out of the title together with its blank
    // or brackets.
    const struct {
        std::string texts;  // after the 12 values
        std::string title;
    } cases[] = {
        {",Cessna C172P Skyhawk (1981 model),c172p", "Cessna C172P Skyhawk (1981 model) [c172p]"},
        {",Boeing 737-800, winglets, CFM56,737-800", "Boeing 737-800, winglets, CFM56 [737-800]"},
        {",,ufo", "[ufo]"},
        {",Just a description,", "Just a description"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        FgAircraft aircraft;
        TakeDatagram(aircraft, Parsed(Standing + c.texts));
        ServeFgAircraft(standIn, aircraft);
        Serve(aircraft.values);
        EXPECT_EQ(ReadAircraftTitle(), c.title);
    }

    // The aircraft changes at 0.300 s, which falls in tick 2; the two datagrams before it name the
    // same one.
    const std::vector<CaptureLine> capture = {
        {0.000, Standing + ",Cessna C172P,c172p", 2},
        {0.100, With(Standing, 0, "12.500") + ",Cessna C172P,c172p", 3},
        {0.300, With(Standing, 0, "12.700") + ",Piper J3 Cub,j3cub", 4},
    };
    std::vector<std::string> notes;
    const std::string flight = ConvertCapture(capture, "c.fgstream", 5.0, notes);
    std::vector<FlightRow> rows;
    std::vector<FlightTitle> titles;
    std::string error;
    ASSERT_TRUE(ParseFlightText(flight, "c.csv", rows, error, &titles)) << flight << error;
    // Three datagrams but two titles: a title is written when it changes, not for every datagram.
    ASSERT_EQ(titles.size(), 2u) << flight;
    // The first title stands at tick 0, ahead of the first row, which has tick 1.
    EXPECT_EQ(titles[0].tick, 0u);
    EXPECT_EQ(titles[0].title, "Cessna C172P [c172p]");
    EXPECT_EQ(titles[1].tick, 2u);
    EXPECT_EQ(titles[1].title, "Piper J3 Cub [j3cub]");
}

TEST(FgTelnet, TheMessageStaysOneCommandOfOurOwn) {
    // Every control character becomes a blank, so "\r\n" inside the text turns into two and cannot
    // end the command early. Each byte outside ASCII becomes "?", two of them for the accented
    // letter. Blanks at either end are then cut. The one line end left is the command's own.
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"[Tarvik Landing Report] V/S=-449fpm, Centerline Dev.=3ft, Touchdown Dist.=812ft",
         "set /sim/messages/copilot [Tarvik Landing Report] V/S=-449fpm, Centerline Dev.=3ft, "
         "Touchdown Dist.=812ft\r\n"},
        {"report\r\nset /sim/freeze/master 1",
         "set /sim/messages/copilot report  set "
         "/sim/freeze/master 1\r\n"},
        {"\n\tleading and trailing\x7f\r", "set /sim/messages/copilot leading and trailing\r\n"},
        {"caf\xc3\xa9 \x1b[2J", "set /sim/messages/copilot caf??  [2J\r\n"},
        {"", "set /sim/messages/copilot \r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TelnetSetLine("/sim/messages/copilot", c.text), c.line);
    }
}

TEST(FgTelnet, AddressesAreCheckedAtTheStart) {
    TelnetLink link;
    std::string error;
    // Nothing in this test listens on the port, so success means that the address could be
    // resolved, not that a connection was made.
    EXPECT_TRUE(ResolveTelnet("127.0.0.1:5511", link, error)) << error;
    EXPECT_EQ(link.name, "127.0.0.1:5511");
    // In turn: no host and colon, no port, no host, and a port that is not a number.
    for (const char* wrong : {"5511", "127.0.0.1:", ":5511", "127.0.0.1:port"}) {
        EXPECT_FALSE(ResolveTelnet(wrong, link, error)) << wrong;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
