// The aircraft sample's conversions from raw offsets, the simulator outputs, and the stand-in's
// side of both.
#include "simlink/aircraft_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/fsuipc_client.h"
#include "tests/support/test_world.h"

namespace {

class SampleTest : public TestWorld {
  protected:
    // Hands over the first `size` bytes of `value`, which on a little-endian machine are its low
    // ones, so a two-byte poke writes the low half. A size above 4 would read past the parameter.
    void Poke(std::uint32_t offset, std::uint32_t value, std::size_t size = 4) {
        PokeOffset(standIn, offset, &value, size);
    }
};

TEST_F(SampleTest, PositionConversions) {
    // A position is a signed high half in whole units and an unsigned low half in 1/2^32 of a
    // unit. With 0xFFFFFFFE and 0x80000000 the high half is -2 and the fraction adds 0.5, giving
    // -1.5 units; a low half taken as signed would give -2.5.
    const struct {
        const char* name;
        std::uint32_t high;
        std::uint32_t low;
        double latitude;   // the same halves read as a latitude ...
        double longitude;  // ... and as a longitude
    } cases[] = {
        {"zero", 0, 0, 0.0, 0.0},
        {"half a unit", 0, 0x80000000, 0.5 * 90.0 / 10001750.0, 0.5 * 360.0 / 4294967296.0},
        {"low half never negative", 0, 0xFFFFFFFF, 0xFFFFFFFF / 4294967296.0 * 90.0 / 10001750.0,
         0xFFFFFFFF / 4294967296.0 * 360.0 / 4294967296.0},
        {"negative high half: south, west", 0xFFFFFFFF, 0, -90.0 / 10001750.0,
         -360.0 / 4294967296.0},
        {"negative high half with a fraction", 0xFFFFFFFE, 0x80000000, -1.5 * 90.0 / 10001750.0,
         -1.5 * 360.0 / 4294967296.0},
        {"60 degrees", 6667833, 0x55555555,
         (6667833 + 0x55555555 / 4294967296.0) * 90.0 / 10001750.0,
         (6667833 + 0x55555555 / 4294967296.0) * 360.0 / 4294967296.0},
    };
    // Latitude and longitude get the same halves, so one row checks both scales: 90/10001750
    // degrees per unit for latitude and 360/2^32 for longitude.
    for (const auto& c : cases) {
        Poke(0x0564, c.high);
        Poke(0x0560, c.low);
        Poke(0x056C, c.high);
        Poke(0x0568, c.low);
        SampleAircraftState();
        EXPECT_DOUBLE_EQ(aircraftState.latitude, c.latitude) << c.name;
        EXPECT_DOUBLE_EQ(aircraftState.longitude, c.longitude) << c.name;
    }
    // The last row is still in aircraftState. EXPECT_DOUBLE_EQ tolerates a few units in the last
    // place; this exact comparison also pins the order of arithmetic, with the scale 90/10001750
    // worked out first and then multiplied.
    EXPECT_EQ(aircraftState.latitude * 1.0,
              (6667833 + 0x55555555 / 4294967296.0) * (90.0 / 10001750.0));
}

TEST_F(SampleTest, WholeNumberConversions) {
    // Results are cut, not rounded: 0xFFFFFFFF is just under 360 degrees and gives 359, and 10 m
    // is 32.8 ft and gives 32. One knot is about 33714.6 raw units, hence the step between 33714
    // and 33715. The largest raw speed stops at 32767, the high half of 0x7FFFFFFF, instead of
    // wrapping.
    const struct {
        const char* name;
        std::uint32_t offset;
        std::uint32_t raw;
        // A pointer to member lets one table cover several fields; the loop reads the one named by
        // the row through aircraftState.*c.field.
        std::int32_t AircraftState::*field;
        std::int32_t expected;
    } cases[] = {
        {"heading full circle less one", 0x0580, 0xFFFFFFFF, &AircraftState::heading, 359},
        {"heading half circle", 0x0580, 0x80000000, &AircraftState::heading, 180},
        {"heading just under 1.4 degrees", 0x0580, 0x00FFFFFF, &AircraftState::heading, 1},
        {"heading zero", 0x0580, 0, &AircraftState::heading, 0},
        {"100 m/s", 0x02B4, 100 * 65536, &AircraftState::groundSpeed, 194},
        {"first raw giving 1 kt", 0x02B4, 33715, &AircraftState::groundSpeed, 1},
        {"one below it", 0x02B4, 33714, &AircraftState::groundSpeed, 0},
        {"ground speed beyond 32 bits of knots x 65536", 0x02B4, 0xFFFFFFFF,
         &AircraftState::groundSpeed, 32767},
        {"10 m", 0x31E4, 10 * 65536, &AircraftState::radioAltitude, 32},
        {"radio altitude zero", 0x31E4, 0, &AircraftState::radioAltitude, 0},
    };
    for (const auto& c : cases) {
        Poke(c.offset, c.raw);
        SampleAircraftState();
        EXPECT_EQ(aircraftState.*c.field, c.expected) << c.name;
    }
}

TEST_F(SampleTest, OnGroundIsAnyNonZeroWord) {
    // 0x0100 has a zero low byte, so a conversion that looked at one byte only would miss it.
    const struct {
        std::uint32_t word;
        bool onGround;
    } cases[] = {{0, false}, {1, true}, {0x0100, true}, {0xFFFF, true}};
    for (const auto& c : cases) {
        Poke(0x0366, c.word, 2);
        Poke(0x0368, 0xFFFF, 2);  // the neighbouring bytes are not part of the flag
        SampleAircraftState();
        EXPECT_EQ(aircraftState.onGround, c.onGround) << std::hex << c.word;
    }
}

TEST_F(SampleTest, FirstSampleConnectsAndReadsAllInOneExchange) {
    Poke(0x0580, 0x80000000);
    struct Reads {
        std::uint32_t count;
        std::uint32_t bytes;
    };
    std::vector<Reads> exchanges;
    // Walks the batch in the shared buffer at every exchange and notes how many read records it
    // starts with. A read record is a 16-byte header, with the size at byte 8, followed by room
    // for the data.
    loopback.faults.tamperReply = [&exchanges](std::uint8_t* buffer, std::uint32_t) {
        Reads reads{0, 0};
        std::uint32_t word;
        // The comma expression loads the next record's first word and then tests it, so the walk
        // stops at the first word that is not 1, such as the closing zero.
        while (std::memcpy(&word, buffer + reads.bytes, 4), word == 1) {
            std::uint32_t size;
            std::memcpy(&size, buffer + reads.bytes + 8, 4);
            reads.bytes += 16 + size;
            ++reads.count;
        }
        exchanges.push_back(reads);
    };
    SampleAircraftState();
    EXPECT_TRUE(linkConnected);
    EXPECT_EQ(
        virtualPlatform.statusTexts,
        (std::vector<std::wstring>{L"Waiting for connection with FS...", L"Connected with FS!"}));
    // The heading arrives in the same call that opened the link: connecting does not use up the
    // first sample.
    EXPECT_EQ(aircraftState.heading, 180);
    ASSERT_EQ(exchanges.size(), 2u) << "the handshake, then the sample";
    EXPECT_EQ(exchanges[1].count, 8u);
    // Eight headers of 16 bytes make 128; the other 30 are data, seven four-byte values and the
    // two-byte ground flag. The closing zero word is not counted.
    EXPECT_EQ(exchanges[1].bytes, 158u);
}

TEST_F(SampleTest, FailedSampleKeepsEveryFieldAndTheStatusLine) {
    // No field is zero or false, so a failed sample that cleared one would show.
    const AircraftState before{1.5, -2.5, 90, 120, 500, true};
    const auto expectBefore = [&before](const char* when) {
        EXPECT_EQ(aircraftState.latitude, before.latitude) << when;
        EXPECT_EQ(aircraftState.longitude, before.longitude) << when;
        EXPECT_EQ(aircraftState.heading, before.heading) << when;
        EXPECT_EQ(aircraftState.groundSpeed, before.groundSpeed) << when;
        EXPECT_EQ(aircraftState.radioAltitude, before.radioAltitude) << when;
        EXPECT_EQ(aircraftState.onGround, before.onGround) << when;
    };
    aircraftState = before;
    loopback.standIn = nullptr;  // no simulator running
    SampleAircraftState();
    SampleAircraftState();
    expectBefore("no simulator");
    EXPECT_FALSE(linkConnected);
    // Each attempt without a simulator announces the wait again, hence two equal texts, and the
    // connected text never appears.
    EXPECT_EQ(virtualPlatform.statusTexts,
              (std::vector<std::wstring>{L"Waiting for connection with FS...",
                                         L"Waiting for connection with FS..."}));

    // Opening the link and setting linkConnected by hand puts the next samples on the connected
    // path. The status texts are cleared so that the final check sees only what the failing
    // samples write.
    loopback.standIn = &standIn;
    ASSERT_TRUE(simLink.Open());
    linkConnected = true;
    virtualPlatform.statusTexts.clear();
    loopback.faults.failingSends = 9;  // the simulator has gone away
    SampleAircraftState();
    expectBefore("failed sends");
    loopback.faults.answer = 0;
    SampleAircraftState();
    expectBefore("answer 0");
    EXPECT_TRUE(virtualPlatform.statusTexts.empty());
}

TEST_F(SampleTest, TouchdownVerticalSpeed) {
    ASSERT_TRUE(simLink.Open());
    // The result is 60 x raw x 3.28084 / 256 cut toward zero: -512 gives -393.7 and so -393, while
    // 1 gives 0.77 and so 0. For 0x04000001 the product 4026531900 wraps to -268435396, which
    // gives -3440209.
    const struct {
        std::int32_t raw;
        std::int32_t feetPerMinute;
    } cases[] = {
        {-512, -393},
        {0, 0},
        {1, 0},
        {-1, 0},
        {2, 1},
        {256, 196},
        {-256, -196},
        // 60 x raw wraps in 32 bits, as the multiplication it stands for.
        {0x04000001, -3440209},
    };
    for (const auto& c : cases) {
        Poke(0x030C, static_cast<std::uint32_t>(c.raw));
        EXPECT_EQ(ReadTouchdownVerticalSpeed(), c.feetPerMinute) << c.raw;
    }
    // A raw value that would read as -393 is in place first, so the zeros below can only come from
    // the failed exchange and the closed link.
    Poke(0x030C, static_cast<std::uint32_t>(-512));
    loopback.faults.failingSends = 9;
    EXPECT_EQ(ReadTouchdownVerticalSpeed(), 0) << "no value: no report";
    simLink.Close();
    EXPECT_EQ(ReadTouchdownVerticalSpeed(), 0);
}

TEST_F(SampleTest, PlayCalloutWritesPathIdAndTriggerLast) {
    ASSERT_TRUE(simLink.Open());
    struct Write {
        std::uint32_t offset;
        std::uint32_t size;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    // Installed after Open, so the handshake's records stay out of the list. A write record has a
    // 12-byte header, one word shorter than a read's, and the data follows it directly.
    loopback.faults.tamperReply = [&writes](std::uint8_t* buffer, std::uint32_t) {
        std::uint32_t position = 0;
        std::uint32_t word;
        while (std::memcpy(&word, buffer + position, 4), word == 2) {
            Write write;
            std::memcpy(&write.offset, buffer + position + 4, 4);
            std::memcpy(&write.size, buffer + position + 8, 4);
            writes.push_back(write);
            position += 12 + write.size;
        }
    };
    PlayCallout("/tarvik/Short Runway.wav", 55);
    EXPECT_EQ(writes, (std::vector<Write>{{0x4208, 25}, {0x4204, 4}, {0x4200, 4}}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].what, "Short Runway");

    writes.clear();
    ShowSimMessage("[Tarvik Landing Report] V/S=-393fpm");
    EXPECT_EQ(writes, (std::vector<Write>{{0x3380, 36}, {0x32FA, 2}}));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].what, "[Tarvik Landing Report] V/S=-393fpm");
    std::uint16_t control = 0;
    PeekOffset(standIn, 0x32FA, &control, sizeof control);
    EXPECT_EQ(control, 30);
}

// Unlike SampleAircraftState, the output calls do not try to connect: nothing at all is sent.
TEST_F(SampleTest, OutputsOnAClosedLinkAreDropped) {
    PlayCallout("/tarvik/Flaps.wav", 54);
    ShowSimMessage("report");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(loopback.sends, 0u);
}

// The stand-in turns everyday values into raw offsets that the sample converts back exactly.
TEST_F(SampleTest, StandInValuesRoundTrip) {
    const AircraftValues cases[] = {
        {47.4647, 8.5492, 359.99, 0.99, 0.0, true, 2, -393.7},
        {-33.9461, -151.1772, 0.0, 1.0, 1.0, false, 0, 0.0},
        {0.0, -180.0, 180.5, 165.999, 2000.999, false, -1, 700.0},
        {89.9999, 179.9999999, 90.0, 32767.9, 32767.9, true, 2147483647, -1000000.0},
        {-90.0, 0.0000001, 271.0, 40.0, 100.0, false, 16383, 0.49},
    };
    ASSERT_TRUE(simLink.Open());
    linkConnected = true;
    for (const AircraftValues& values : cases) {
        SetAircraft(standIn, values);
        SampleAircraftState();
        // The raw steps are far finer than this tolerance, about 2e-15 degrees for latitude; the
        // margin is for rounding in double arithmetic.
        EXPECT_NEAR(aircraftState.latitude, values.latitude, 1e-12) << values.latitude;
        EXPECT_NEAR(aircraftState.longitude, values.longitude, 1e-12) << values.longitude;
        EXPECT_EQ(aircraftState.heading, static_cast<std::int32_t>(values.heading));
        EXPECT_EQ(aircraftState.groundSpeed, static_cast<std::int32_t>(values.groundSpeed));
        EXPECT_EQ(aircraftState.radioAltitude, static_cast<std::int32_t>(values.radioAltitude));
        EXPECT_EQ(aircraftState.onGround, values.onGround);
        std::int32_t flaps = 0;
        // Flaps are not part of AircraftState, so they are fetched through the link directly. Read
        // only names the destination; the value is looked at after Process has run the exchange.
        ASSERT_TRUE(simLink.Read(0x0BDC, 4, &flaps));
        ASSERT_TRUE(simLink.Process());
        EXPECT_EQ(flaps, values.flaps);
        std::int32_t rawVerticalSpeed = 0;
        PeekOffset(standIn, 0x030C, &rawVerticalSpeed, sizeof rawVerticalSpeed);
        EXPECT_EQ(rawVerticalSpeed, std::lround(values.verticalSpeed * 256.0 / (60.0 * 3.28084)));
    }
}

// Raw values, as a recorded flight gives them, are served as they are, in the place of the
// decimal ones.
TEST_F(SampleTest, StandInServesRawValuesExactly) {
    // The zero row shows that a raw value of 0 counts as given and still displaces the decimal
    // one. The 64-bit extremes would not survive a detour through double, which cannot hold 2^63 -
    // 1.
    const struct {
        std::int64_t latitude;
        std::int64_t longitude;
        std::int32_t verticalSpeed;
    } cases[] = {
        {0, 0, 0},
        {23086199698988324, 606534084611432832, -390},
        {-1, -4294967296, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        AircraftValues values{.latitude = 10.0, .longitude = 20.0, .verticalSpeed = 500.0};
        values.latitudeRaw = c.latitude;
        values.longitudeRaw = c.longitude;
        values.verticalSpeedRaw = c.verticalSpeed;
        SetAircraft(standIn, values);
        std::int64_t latitude = 0;
        std::int64_t longitude = 0;
        std::int32_t verticalSpeed = 0;
        PeekOffset(standIn, 0x0560, &latitude, sizeof latitude);
        PeekOffset(standIn, 0x0568, &longitude, sizeof longitude);
        PeekOffset(standIn, 0x030C, &verticalSpeed, sizeof verticalSpeed);
        EXPECT_EQ(latitude, c.latitude);
        EXPECT_EQ(longitude, c.longitude);
        EXPECT_EQ(verticalSpeed, c.verticalSpeed);
    }
}

TEST_F(SampleTest, StandInRoundsTheVerticalSpeedHalvesAwayFromZero) {
    // One raw unit is about 0.77 ft/min. Exactly half a unit must become 1 or -1, where rounding
    // halves to even would give 0.
    const double fpmPerRaw = 60.0 * 3.28084 / 256.0;
    const struct {
        double vs;
        std::int32_t raw;
    } cases[] = {{-393.7, -512},
                 {0.5 * fpmPerRaw, 1},
                 {-0.5 * fpmPerRaw, -1},
                 {0.49 * fpmPerRaw, 0},
                 {-1.5 * fpmPerRaw, -2}};
    for (const auto& c : cases) {
        AircraftValues values;
        values.verticalSpeed = c.vs;
        SetAircraft(standIn, values);
        std::int32_t raw = 0;
        PeekOffset(standIn, 0x030C, &raw, sizeof raw);
        EXPECT_EQ(raw, c.raw) << c.vs;
    }
}

// The stand-in reads a received path or text only within its field.
TEST_F(SampleTest, StandInRecordsUnterminatedTextsAsErrors) {
    struct Batch {
        std::vector<std::uint8_t> bytes;
        void Write(std::uint32_t offset, const std::vector<std::uint8_t>& data) {
            const std::uint32_t header[3] = {2, offset, static_cast<std::uint32_t>(data.size())};
            const auto* raw = reinterpret_cast<const std::uint8_t*>(header);
            bytes.insert(bytes.end(), raw, raw + sizeof header);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        // Adds the zero word that ends a batch to `bytes` itself, so it is called once, after the
        // last Write.
        std::vector<std::uint8_t> Finished() {
            bytes.resize(bytes.size() + 4, 0);
            return bytes;
        }
    };
    const std::vector<std::uint8_t> one = {1, 0, 0, 0};
    const std::vector<std::uint8_t> thirty = {30, 0};
    // A path of `length` bytes with its zero last: "/AAA...A.wav".
    const auto path = [](std::size_t length) {
        std::vector<std::uint8_t> bytes(length, 'A');
        bytes[0] = '/';
        // Five bytes are copied, the extension and its zero, so the path ends exactly at the last
        // byte of `length`.
        std::memcpy(&bytes[length - 5], ".wav", 5);
        return bytes;
    };
    const auto text = [](std::size_t length, bool terminated) {
        std::vector<std::uint8_t> bytes(length, 'A');
        if (terminated) {
            bytes.back() = 0;
        }
        return bytes;
    };
    // A full path field is heard with 6 characters fewer: the slash, the four of the extension and
    // the zero. The path that runs into the next field does have a zero, but 8 bytes too late, and
    // must count as unterminated.
    const struct {
        const char* name;
        std::uint32_t textOffset;
        std::vector<std::uint8_t> text;
        std::uint32_t triggerOffset;
        std::vector<std::uint8_t> trigger;
        std::string heard;
    } cases[] = {
        {"path filling its field", 0x4208, path(SoundPathFieldSize), 0x4200, one,
         std::string(SoundPathFieldSize - 6, 'A')},
        {"path without its zero", 0x4208, text(SoundPathFieldSize, false), 0x4200, one,
         "error: sound path not zero-terminated in its field"},
        {"path running into the next field", 0x4208, text(SoundPathFieldSize + 8, true), 0x4200,
         one, "error: sound path not zero-terminated in its field"},
        {"message filling its field", 0x3380, text(MessageFieldSize, true), 0x32FA, thirty,
         std::string(MessageFieldSize - 1, 'A')},
        {"message without its zero", 0x3380, text(MessageFieldSize, false), 0x32FA, thirty,
         "error: message text not zero-terminated in its field"},
    };
    for (const auto& c : cases) {
        InitStandIn(standIn);
        heard.clear();
        Batch batch;
        batch.Write(c.textOffset, c.text);
        batch.Write(c.triggerOffset, c.trigger);
        std::vector<std::uint8_t> bytes = batch.Finished();
        // The batch is still answered with 1: a bad text is reported in `heard`, not through the
        // answer.
        EXPECT_EQ(AnswerBatch(standIn, bytes.data(), bytes.size()), 1u) << c.name;
        ASSERT_EQ(heard.size(), 1u) << c.name;
        EXPECT_EQ(heard[0].what, c.heard) << c.name;
    }
}

TEST_F(SampleTest, StandInAnswersBrokenBatchesWithinTheirBounds) {
    // Four bytes at 0xFFFF would end beyond the 16-bit offsets. The two writes claim more than the
    // one data word present; for 0xFFFFFFFF, adding the 12-byte header in 32 bits would wrap to 11
    // and seem to fit.
    const struct {
        const char* name;
        std::vector<std::uint32_t> words;
        std::string heard;
    } cases[] = {
        {"read outside the offset space",
         {1, 0xFFFF, 4, 0, 0, 0},
         "error: record outside the offset space"},
        {"write of a size beyond the buffer",
         {2, 0x4200, 0x1000, 1},
         "error: record runs past the shared buffer"},
        {"write of the largest size",
         {2, 0x4200, 0xFFFFFFFF, 1},
         "error: record runs past the shared buffer"},
    };
    for (const auto& c : cases) {
        heard.clear();
        // AnswerBatch takes a writable buffer, so it gets a copy and the table stays const.
        std::vector<std::uint32_t> words = c.words;
        EXPECT_EQ(
            AnswerBatch(standIn, reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4),
            1u)
            << c.name;
        ASSERT_EQ(heard.size(), 1u) << c.name;
        EXPECT_EQ(heard[0].what, c.heard) << c.name;
    }
}

TEST_F(SampleTest, ClientVersionWriteLeavesTheVersionWordsAlone) {
    ASSERT_TRUE(simLink.Open());
    EXPECT_EQ(standIn.clientVersion, 1004);
    simLink.Close();
    EXPECT_TRUE(simLink.Open()) << "a second connection still passes the check";
}

}  // namespace
