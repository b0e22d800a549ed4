// The catalogue of the 59 spoken callouts and the queue that times them.
#pragma once

#include <cstdint>
#include <map>

struct RunwayRecord;

// Index into CalloutNames: 0..36 are the runway numbers, 37..58 the words.
using CalloutId = std::int32_t;

constexpr CalloutId CalloutCount = 59;

// The spoken name of each callout, which is also the base name of its sound file.
extern const char* const CalloutNames[CalloutCount];

// Word callouts used by the advisory logic.
enum : CalloutId {
    CalloutApproaching = 37,
    CalloutOnRunway = 38,
    CalloutOnTaxiway = 39,
    CalloutLeft = 40,
    CalloutRight = 41,
    CalloutCenter = 42,
    CalloutRemaining4000 = 43,
    CalloutRemaining3000 = 44,
    CalloutRemaining2000 = 45,
    CalloutRemaining1000 = 46,
    CalloutMetresOffset = 4,  // "1200m Remaining" is "4000 Remaining" + 4, and so on
    CalloutRemaining100 = 51,
    CalloutCautionTaxiway = 52,
    CalloutDeepLanding = 53,
    CalloutFlaps = 54,
    CalloutShortRunway = 55,
    CalloutTooHigh = 56,
    CalloutTooFast = 57,
    CalloutUnstable = 58,
};

// Tick number (on the scale of tickCount) -> the callout to play on that tick.
extern std::map<std::uint32_t, CalloutId> CalloutQueue;

// Schedules `id` for tick tickCount + delay; a callout already waiting on that tick is replaced.
// With whole phrases (whole_phrases.h) it is a phrase of its own instead.
void ScheduleCallout(std::uint32_t delay, CalloutId id);

// Speaks the runway as its number at tickCount + delay and its designator ("Left", "Right",
// "Center") six ticks later. A runway number above 36 has no callout of its own: only the
// designator is spoken then.
void AnnounceRunway(std::uint32_t delay, const RunwayRecord& runway);

// Says `word` ("Approaching", "On Runway") at tickCount + delay and then the runway as
// AnnounceRunway does, `gap` ticks later: with whole phrases, one phrase.
void AnnounceRunwayPhrase(CalloutId word, std::uint32_t delay, std::uint32_t gap,
                          const RunwayRecord& runway);

// Empties the queue: nothing scheduled is heard (a runway reload, a new flight).
void ClearCallouts();
