/*
 * Turns advisories into timed words. The scheduling functions build a list of words with delays
 * counted from tickCount, and Schedule passes it on to CalloutQueue word by word or to QueuePhrase
 * as one unit, as calloutSettings.wholePhrases says at that moment. An id is also the index into
 * CalloutNames, so the table and the header's enum must keep the same order. Nothing here looks at
 * turnedOff: a callout the pilot turned off is scheduled all the same.
 */
#include "callouts/callouts.h"

#include <vector>

#include "base/program.h"
#include "callouts/callout_settings.h"
#include "callouts/whole_phrases.h"
#include "runways/runway_list.h"

// clang-format off
const char* const CalloutNames[CalloutCount] = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12",
    "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
    "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36",
    "Approaching",     // 37
    "On Runway",       // 38
    "On Taxiway",      // 39
    "Left",            // 40
    "Right",           // 41
    "Center",          // 42
    "4000 Remaining",  // 43
    "3000 Remaining",  // 44
    "2000 Remaining",  // 45
    "1000 Remaining",  // 46
    "1200m Remaining", // 47
    "900m Remaining",  // 48
    "600m Remaining",  // 49
    "300m Remaining",  // 50
    "100 Remaining",   // 51
    "Caution Taxiway", // 52
    "Deep Landing",    // 53
    "Flaps",           // 54
    "Short Runway",    // 55
    "Too High",        // 56
    "Too Fast",        // 57
    "Unstable",        // 58
};
// clang-format on

std::map<std::uint32_t, CalloutId> CalloutQueue;

namespace {

// The words one step schedules together: each on its own tick, or with whole phrases one phrase.
void Schedule(PhraseKind kind, const std::vector<ScheduledWord>& words) {
    if (calloutSettings.wholePhrases) {
        QueuePhrase(kind, words);
        return;
    }
    for (const ScheduledWord& word : words) {
        // The map holds one callout per tick, so when two words of a list fall on the same tick,
        // the later one in the list stays.
        CalloutQueue[tickCount + word.delay] = word.id;
    }
}

// The runway's number and its designator six ticks later. Numbers above 36 would index the word
// callouts (or nothing): only the designator is said.
void AddRunwayWords(std::vector<ScheduledWord>& words, std::uint32_t delay,
                    const RunwayRecord& runway) {
    constexpr unsigned HighestRunwayNumber = 36;
    if (runway.number <= HighestRunwayNumber) {
        words.push_back({delay, static_cast<CalloutId>(runway.number)});
    }
    switch (runway.designator) {
        case 'L':
            words.push_back({delay + 6, CalloutLeft});
            break;
        case 'R':
            words.push_back({delay + 6, CalloutRight});
            break;
        case 'C':
            words.push_back({delay + 6, CalloutCenter});
            break;
        default:
            break;
    }
}

}  // namespace

void ScheduleCallout(std::uint32_t delay, CalloutId id) {
    Schedule(KindOfCallout(id), {{delay, id}});
}

void AnnounceRunway(std::uint32_t delay, const RunwayRecord& runway) {
    std::vector<ScheduledWord> words;
    // The list stays empty for a number above 36 without L, R or C, and CalloutQueue then gets
    // nothing.
    AddRunwayWords(words, delay, runway);
    Schedule(PhraseKind::RunwayAnnouncement, words);
}

void AnnounceRunwayPhrase(CalloutId word, std::uint32_t delay, std::uint32_t gap,
                          const RunwayRecord& runway) {
    // At tick 100 with delay 0 and gap 10, runway 09L gives "Approaching" at 100, "09" at 110 and
    // "Left" at 116. Without whole phrases, a gap of 0 would let the number overwrite the word.
    std::vector<ScheduledWord> words{{delay, word}};
    AddRunwayWords(words, delay + gap, runway);
    Schedule(PhraseKind::RunwayAnnouncement, words);
}

void ClearCallouts() {
    // Both queues are emptied whichever mode is set.
    CalloutQueue.clear();
    phraseQueue.waiting.clear();
    phraseQueue.hearing.reset();
    phraseQueue.leftOut.clear();
}
