// Whole phrases: each advisory heard whole, after the one before it, in the order they fell due
// (warnings ahead of waiting runway announcements), nothing replaced, too old dropped.
#include "callouts/whole_phrases.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/program.h"
#include "callouts/callout_settings.h"
#include "runways/runway_list.h"
#include "tests/support/test_world.h"

namespace {

const RunwayRecord Runway27L{.number = 27, .designator = 'L'};
const RunwayRecord Runway18{.number = 18, .designator = ' '};

class WholePhrasesTest : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        calloutSettings.wholePhrases = true;
        onPhraseNote = [this](PhraseNote note, std::uint32_t ticks, const Phrase& phrase) {
            heard.push_back(
                {tickCount, std::string(note == PhraseNote::Waited ? "wait " : "drop ") +
                                std::to_string(ticks) + " " + PhraseText(phrase)});
        };
    }

    // Runs ticks 100 to `last`: on each, what `steps` schedules for it (as the phase step does),
    // then the callouts due, written "<name>" or, turned off, "off <name>".
    void Run(std::uint32_t last, const std::map<std::uint32_t, std::function<void()>>& steps) {
        for (tickCount = 100; tickCount <= last; ++tickCount) {
            if (const auto step = steps.find(tickCount); step != steps.end()) {
                step->second();
            }
            for (const CalloutId id : PhraseCalloutsDue()) {
                const bool off = calloutSettings.turnedOff[static_cast<std::size_t>(id)];
                heard.push_back({tickCount, (off ? "off " : "") + std::string(CalloutNames[id])});
            }
        }
    }
};

struct PhraseCase {
    const char* name;
    std::uint32_t last;  // the last tick run
    std::map<std::uint32_t, std::function<void()>> steps;
    std::vector<Heard> expected;
};

const PhraseCase phraseCases[] = {
    // Two schedules for one tick: both heard, the second 6 ticks after the first, which is not
    // replaced.
    {"NothingIsReplaced",
     120,
     {{100,
       [] {
           ScheduleCallout(0, CalloutTooHigh);
           ScheduleCallout(0, CalloutTooFast);
       }}},
     {{100, "Too High"}, {106, "wait 6 Too Fast"}, {106, "Too Fast"}}},
    // "Unstable" one tick after the runway was announced on a late final: heard after the whole
    // announcement, not between its words.
    {"WarningWaitsForThePhraseBegun",
     140,
     {{100,
       [] {
           AnnounceRunwayPhrase(CalloutApproaching, 0, 6, Runway27L);
           ScheduleCallout(20, CalloutFlaps);
       }},
      {101, [] { ScheduleCallout(0, CalloutUnstable); }}},
     {{100, "Approaching"},
      {106, "27"},
      {112, "Left"},
      {118, "wait 17 Unstable"},
      {118, "Unstable"},
      {124, "wait 4 Flaps"},
      {124, "Flaps"}}},
    // While a warning waits, a waiting runway announcement is passed over.
    {"WarningGoesAheadOfAWaitingRunwayAnnouncement",
     150,
     {{100, [] { AnnounceRunwayPhrase(CalloutApproaching, 0, 6, Runway18); }},
      {103, [] { AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, Runway18); }},
      {105, [] { ScheduleCallout(0, CalloutOnTaxiway); }}},
     {{100, "Approaching"},
      {106, "18"},
      {112, "wait 7 On Taxiway"},
      {112, "On Taxiway"},
      {118, "wait 15 On Runway, 18"},
      {118, "On Runway"},
      {125, "18"}}},
    // The other callouts keep their place in the order they fell due, ahead of the warning; the
    // runway announcement passed over twice is too old by then, and dropped on the 21st tick.
    {"OtherCalloutsKeepTheirPlace",
     150,
     {{100, [] { AnnounceRunwayPhrase(CalloutApproaching, 0, 6, Runway18); }},
      {103, [] { AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, Runway18); }},
      {104, [] { ScheduleCallout(0, CalloutRemaining100); }},
      {105, [] { ScheduleCallout(0, CalloutOnTaxiway); }}},
     {{100, "Approaching"},
      {106, "18"},
      {112, "wait 8 100 Remaining"},
      {112, "100 Remaining"},
      {118, "wait 13 On Taxiway"},
      {118, "On Taxiway"},
      {124, "drop 21 On Runway, 18"}}},
    // A phrase that cannot begin within 20 ticks of falling due is dropped on the 21st.
    {"TooOldIsDropped",
     160,
     {{100, [] { AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, Runway27L); }},
      {101, [] { AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, Runway27L); }},
      {102, [] { ScheduleCallout(0, CalloutFlaps); }}},
     {{100, "On Runway"},
      {107, "27"},
      {113, "Left"},
      {119, "wait 17 Flaps"},
      {119, "Flaps"},
      {122, "drop 21 On Runway, 27, Left"}}},
    // A phrase due in the future waits for the one being heard: the hold reminder's second
    // "On Runway" one tick late.
    {"TheExtendedHoldReminderSaysTheRunwayTwice",
     150,
     {{100,
       [] {
           AnnounceRunwayPhrase(CalloutOnRunway, 0, 7, Runway27L);
           AnnounceRunwayPhrase(CalloutOnRunway, 18, 7, Runway27L);
       }}},
     {{100, "On Runway"},
      {107, "27"},
      {113, "Left"},
      {119, "wait 1 On Runway, 27, Left"},
      {119, "On Runway"},
      {126, "27"},
      {132, "Left"}}},
    // A runway reload or a new flight empties the queue, the rest of the phrase being heard too;
    // the gap after the last word heard still holds.
    {"ClearingEmptiesEverything",
     140,
     {{100,
       [] {
           AnnounceRunwayPhrase(CalloutApproaching, 0, 6, Runway27L);
           ScheduleCallout(3, CalloutTooHigh);
       }},
      {108, [] { ClearCallouts(); }},
      {110, [] { ScheduleCallout(0, CalloutFlaps); }}},
     {{100, "Approaching"}, {106, "27"}, {112, "wait 2 Flaps"}, {112, "Flaps"}}},
};

TEST_F(WholePhrasesTest, PhrasesHeardWhole) {
    for (const PhraseCase& c : phraseCases) {
        SCOPED_TRACE(c.name);
        phraseQueue = PhraseQueue{};
        heard.clear();
        Run(c.last, c.steps);
        EXPECT_EQ(heard, c.expected);
    }
}

// A callout turned off is left out of its phrase, and shown as turned off on the tick the step
// gave it; a phrase of turned-off callouts only is not queued.
TEST_F(WholePhrasesTest, TurnedOffCalloutIsLeftOut) {
    calloutSettings.turnedOff[27] = true;
    calloutSettings.turnedOff[CalloutFlaps] = true;
    Run(130, {{100,
               [] {
                   AnnounceRunwayPhrase(CalloutApproaching, 0, 6, Runway27L);
                   ScheduleCallout(1, CalloutFlaps);
               }},
              {101, [] { ScheduleCallout(0, CalloutTooFast); }}});
    EXPECT_EQ(heard, (std::vector<Heard>{{100, "Approaching"},
                                         {101, "off Flaps"},
                                         {106, "off 27"},
                                         {112, "Left"},
                                         {118, "wait 17 Too Fast"},
                                         {118, "Too Fast"}}));
}

// Off by default and with 0: the queue of one callout per tick, the later one winning.
TEST_F(WholePhrasesTest, OffKeepsOneCalloutPerTick) {
    for (const char* section : {"", "WholePhrases=0", "wholephrases = 0 ; off"}) {
        SCOPED_TRACE(section);
        calloutSettings = ParseCalloutSection({section});
        EXPECT_FALSE(calloutSettings.wholePhrases);
        EXPECT_TRUE(calloutSettings.notices.empty());
        CalloutQueue.clear();
        tickCount = 100;
        ScheduleCallout(0, CalloutTooHigh);
        ScheduleCallout(0, CalloutTooFast);
        EXPECT_EQ(CalloutQueue, (std::map<std::uint32_t, CalloutId>{{100, CalloutTooFast}}));
        EXPECT_TRUE(phraseQueue.waiting.empty());
    }
}

TEST(WholePhrasesSetting, ReadFromTheSection) {
    EXPECT_TRUE(ParseCalloutSection({"WholePhrases=1"}).wholePhrases);
    EXPECT_TRUE(ParseCalloutSection({" wholephrases = 1 ; whole"}).wholePhrases);
    const CalloutSettings bad = ParseCalloutSection({"WholePhrases=yes", "WholePhrases=1"});
    EXPECT_FALSE(bad.wholePhrases);  // the first line of a key wins
    EXPECT_EQ(bad.notices,
              (std::vector<std::string>{"WholePhrases=yes is not 0 (off) or 1 (on), ignored"}));
}

}  // namespace
