// Whole phrases (WholePhrases=1 in section "Callouts" of Tarvik.ini): every advisory is heard as
// one whole phrase, never interleaved with another and never replaced by one. A phrase is what
// one advisory step schedules together: "Approaching" or "On Runway" with the runway's number and
// designator, or a single callout. Off (the default), the callouts keep the queue of callouts.h:
// one per tick, a later schedule for a tick replacing the earlier one.
//
// The rules, tick by tick (tick t, after the tick's phase step):
//   1. A phrase falls due on the tick of its first word that is not turned off; the words keep
//      the spacing the step gave them. The turned-off words are left out of it (and still shown
//      as turned off on the tick the step gave them); a phrase of turned-off words only is not
//      queued at all.
//   2. A waiting phrase (due on t or before, not begun) that fell due more than PhraseMaxWait
//      ticks before t is dropped, unheard.
//   3. When no phrase is being heard and t is at least PhraseGap ticks after the last word
//      heard, the next phrase begins on t: the first waiting phrase in the order they fell due
//      (by due tick, then in the order they were scheduled), except that while a warning waits
//      ("Too High", "Too Fast", "Unstable", "Caution Taxiway", "Deep Landing", "Short Runway",
//      "Flaps", "On Taxiway"), the waiting runway announcements are passed over. A phrase
//      already begun is never cut.
//   4. The word of the phrase being heard that falls on t is played; after its last word the
//      phrase is over.
// A runway reload or a new flight empties the queue, the rest of a phrase being heard with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "callouts/callouts.h"

// A new phrase begins at the earliest this many ticks after the last word heard (1.2 s).
constexpr std::uint32_t PhraseGap = 6;
// A phrase may begin at the latest this many ticks after it fell due (4 s); later it is dropped.
// The longest phrase ("On Runway", number, designator) takes 13 ticks and the gap after it 6, so a
// phrase that only waits for the one being heard to end is always heard; one that waits behind
// two or more may be dropped.
constexpr std::uint32_t PhraseMaxWait = 20;

enum class PhraseKind { RunwayAnnouncement, Warning, Other };

// A callout of a phrase, `delay` ticks after the tick the phrase was scheduled on.
struct ScheduledWord {
    std::uint32_t delay;
    CalloutId id;
};

struct Phrase {
    std::uint32_t due = 0;  // the tick its first word fell due on
    PhraseKind kind = PhraseKind::Other;
    std::vector<ScheduledWord> words;  // each `delay` ticks after the first word, in order
};

struct PhraseQueue {
    std::vector<Phrase> waiting;    // not begun yet, by due tick, then in the order scheduled
    std::optional<Phrase> hearing;  // the phrase being heard
    std::uint32_t begun = 0;        // the tick it began on
    std::size_t next = 0;           // its next word
    std::uint32_t freeFrom = 0;     // a new phrase may begin from here: 6 ticks after a word
    // The turned-off words left out of their phrases, by the tick the step gave them.
    std::multimap<std::uint32_t, CalloutId> leftOut;
};

// The queue of this run, used while calloutSettings.wholePhrases is set.
extern PhraseQueue phraseQueue;

enum class PhraseNote { Waited, Dropped };

// Told when a phrase begins late (`ticks` after it fell due) and when one is dropped (`ticks`
// after it fell due); may be empty. The replay's trace shows them.
extern std::function<void(PhraseNote note, std::uint32_t ticks, const Phrase& phrase)> onPhraseNote;

// The kind of phrase a single callout makes.
PhraseKind KindOfCallout(CalloutId id);

// Queues the words one step schedules together as one phrase (rule 1).
void QueuePhrase(PhraseKind kind, const std::vector<ScheduledWord>& words);

// Runs rules 2 to 4 for this tick: the callouts due now, the turned-off words first (each to be
// shown as turned off), then the word heard now, if any.
std::vector<CalloutId> PhraseCalloutsDue();

// The phrase's words, "Approaching, 27, Left".
std::string PhraseText(const Phrase& phrase);
