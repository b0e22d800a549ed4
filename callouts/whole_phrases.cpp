/*
 * Collects the callouts one step schedules into phrases and plays them out one word at a time.
 * QueuePhrase sorts kept words into `waiting` and turned-off ones into `leftOut`;
 * PhraseCalloutsDue moves one phrase at a time from `waiting` to `hearing`. Both measure from
 * tickCount, and words are matched to their exact tick, so PhraseCalloutsDue has to run on every
 * tick.
 */
#include "callouts/whole_phrases.h"

#include <algorithm>

#include "base/program.h"
#include "callouts/callout_settings.h"

PhraseQueue phraseQueue;
std::function<void(PhraseNote note, std::uint32_t ticks, const Phrase& phrase)> onPhraseNote;

namespace {

// `tick` is now or has passed (on the wrapping scale of tickCount).
bool Reached(std::uint32_t tick) {
    // The signed difference survives the wrap: with tick 0xFFFFFFFE and tickCount 3 it is 5, so
    // reached. It holds for ticks less than 2^31 apart.
    return static_cast<std::int32_t>(tickCount - tick) >= 0;
}

void Note(PhraseNote note, const Phrase& phrase) {
    if (onPhraseNote) {
        onPhraseNote(note, tickCount - phrase.due, phrase);
    }
}

// The phrase to begin now (rule 3), or waiting.end().
std::vector<Phrase>::iterator NextPhrase(std::vector<Phrase>& waiting) {
    // Only a warning already due holds announcements back; one queued for a later tick does not.
    const bool warningWaits = std::any_of(waiting.begin(), waiting.end(), [](const Phrase& p) {
        return Reached(p.due) && p.kind == PhraseKind::Warning;
    });
    return std::find_if(waiting.begin(), waiting.end(), [warningWaits](const Phrase& p) {
        return Reached(p.due) && !(warningWaits && p.kind == PhraseKind::RunwayAnnouncement);
    });
}

}  // namespace

PhraseKind KindOfCallout(CalloutId id) {
    switch (id) {
        case CalloutTooHigh:
        case CalloutTooFast:
        case CalloutUnstable:
        case CalloutCautionTaxiway:
        case CalloutDeepLanding:
        case CalloutShortRunway:
        case CalloutFlaps:
        case CalloutOnTaxiway:
            return PhraseKind::Warning;
        case CalloutApproaching:
        case CalloutOnRunway:
            return PhraseKind::RunwayAnnouncement;
        // Other phrases neither hold announcements back nor are passed over for a warning.
        default:
            return PhraseKind::Other;
    }
}

void QueuePhrase(PhraseKind kind, const std::vector<ScheduledWord>& words) {
    Phrase phrase{.due = 0, .kind = kind, .words = {}};
    for (const ScheduledWord& word : words) {
        const std::uint32_t tick = tickCount + word.delay;
        if (calloutSettings.turnedOff[static_cast<std::size_t>(word.id)]) {
            phraseQueue.leftOut.emplace(tick, word.id);
            continue;
        }
        if (phrase.words.empty()) {
            phrase.due = tick;
        }
        // Delays are rebased to the first kept word: of delays 0, 5 and 10 with the first turned
        // off, due is tickCount + 5 and the stored delays are 0 and 5.
        phrase.words.push_back({tick - phrase.due, word.id});
    }
    if (phrase.words.empty()) {
        return;
    }
    std::vector<Phrase>& waiting = phraseQueue.waiting;
    const auto after = std::find_if(waiting.begin(), waiting.end(), [&phrase](const Phrase& p) {
        // Strictly less, so a phrase with an equal due tick goes behind those queued earlier.
        return static_cast<std::int32_t>(phrase.due - p.due) < 0;
    });
    waiting.insert(after, std::move(phrase));
}

std::vector<CalloutId> PhraseCalloutsDue() {
    PhraseQueue& queue = phraseQueue;
    std::vector<CalloutId> due;
    for (auto word = queue.leftOut.find(tickCount);
         word != queue.leftOut.end() && word->first == tickCount;) {
        due.push_back(word->second);
        word = queue.leftOut.erase(word);
    }
    for (auto phrase = queue.waiting.begin(); phrase != queue.waiting.end();) {
        // Without Reached, the unsigned difference of a phrase still to come would wrap to a huge
        // number and drop it. A wait of exactly 20 ticks is kept, 21 is not.
        if (Reached(phrase->due) && tickCount - phrase->due > PhraseMaxWait) {
            Note(PhraseNote::Dropped, *phrase);
            phrase = queue.waiting.erase(phrase);
        } else {
            ++phrase;
        }
    }
    if (!queue.hearing && Reached(queue.freeFrom)) {
        const auto next = NextPhrase(queue.waiting);
        if (next != queue.waiting.end()) {
            if (next->due != tickCount) {
                // Told before the move below empties the phrase of its words.
                Note(PhraseNote::Waited, *next);
            }
            queue.hearing = std::move(*next);
            queue.waiting.erase(next);
            queue.begun = tickCount;
            queue.next = 0;
        }
    }
    // Not an else: a phrase begun just above has its first word at delay 0, heard on this same
    // tick.
    if (queue.hearing) {
        const std::vector<ScheduledWord>& words = queue.hearing->words;
        // One word at most per call, so the delays in a phrase must rise strictly.
        if (queue.begun + words[queue.next].delay == tickCount) {
            due.push_back(words[queue.next].id);
            // Set anew at each word, so the last one counts: heard on tick 113, it frees the queue
            // from 119.
            queue.freeFrom = tickCount + PhraseGap;
            if (++queue.next == words.size()) {
                queue.hearing.reset();
            }
        }
    }
    return due;
}

std::string PhraseText(const Phrase& phrase) {
    std::string text;
    for (const ScheduledWord& word : phrase.words) {
        text += (text.empty() ? "" : ", ") + std::string(CalloutNames[word.id]);
    }
    return text;
}
