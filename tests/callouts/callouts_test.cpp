// The catalogue and the queue: names, replacement on the same tick, runway announcements.
#include "callouts/callouts.h"

#include <gtest/gtest.h>

#include "base/program.h"
#include "runways/runway_list.h"
#include "tests/support/test_world.h"

namespace {

using CalloutTest = TestWorld;

TEST(CalloutNames, NumbersThenWords) {
    EXPECT_STREQ(CalloutNames[0], "00");
    EXPECT_STREQ(CalloutNames[7], "07");
    EXPECT_STREQ(CalloutNames[36], "36");
    EXPECT_STREQ(CalloutNames[CalloutApproaching], "Approaching");
    // The metre names keep the order of their counterparts, so one offset leads from 4000 to
    // "1200m Remaining" and from 1000 to "300m Remaining".
    EXPECT_STREQ(CalloutNames[CalloutRemaining4000 + CalloutMetresOffset], "1200m Remaining");
    EXPECT_STREQ(CalloutNames[CalloutRemaining1000 + CalloutMetresOffset], "300m Remaining");
    EXPECT_STREQ(CalloutNames[CalloutShortRunway], "Short Runway");
    EXPECT_STREQ(CalloutNames[CalloutUnstable], "Unstable");
}

struct AnnounceCase {
    const char* name;
    std::uint8_t number;
    char designator;
    // The number is due at 100 + 6 = 106 and the designator six ticks after it, at 112, even when
    // no number is said.
    std::map<std::uint32_t, CalloutId> expected;  // scheduled at tick 100 with delay 6
};

const AnnounceCase announceCases[] = {
    {"27Left", 27, 'L', {{106, 27}, {112, CalloutLeft}}},
    {"18Right", 18, 'R', {{106, 18}, {112, CalloutRight}}},
    {"36Center", 36, 'C', {{106, 36}, {112, CalloutCenter}}},
    {"9NoDesignator", 9, ' ', {{106, 9}}},
    {"9UnknownCode", 9, 'X', {{106, 9}}},
    // Above 36 a number would name a word callout: only the designator is said.
    {"37Left", 37, 'L', {{112, CalloutLeft}}},
    {"200None", 200, ' ', {}},
};

TEST_F(CalloutTest, AnnounceRunwaySaysNumberThenDesignator) {
    for (const AnnounceCase& c : announceCases) {
        SCOPED_TRACE(c.name);
        // The queue outlives a round: without this, the "Center" left at 112 by runway 36 would
        // show up in the next case, which has no designator.
        CalloutQueue.clear();
        tickCount = 100;
        AnnounceRunway(6, RunwayRecord{.number = c.number, .designator = c.designator});
        EXPECT_EQ(CalloutQueue, c.expected);
    }
}

// The queue is a map keyed by tick and holds one callout for each: runway 4 replaces "On Taxiway"
// at 107, and a delay of 0 means the current tick, 100.
TEST_F(CalloutTest, LaterScheduleForTheSameTickWins) {
    tickCount = 100;
    ScheduleCallout(7, CalloutOnTaxiway);
    AnnounceRunway(7, RunwayRecord{.number = 4, .designator = ' '});
    ScheduleCallout(0, CalloutTooHigh);
    ScheduleCallout(0, CalloutTooFast);
    EXPECT_EQ(CalloutQueue, (std::map<std::uint32_t, CalloutId>{{100, CalloutTooFast}, {107, 4}}));
}

TEST_F(CalloutTest, TickNumbersWrap) {
    // Two below the end of 32 bits: 0xFFFFFFFE + 3 wraps round to 1.
    tickCount = 0xFFFFFFFE;
    ScheduleCallout(3, CalloutFlaps);
    EXPECT_EQ(CalloutQueue.begin()->first, 1u);
}

}  // namespace
