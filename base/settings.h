// The thresholds of the advisories, read once at start from "Tarvik.ini" beside the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct AdvisorySettings {
    std::int32_t MinTakeoffRunwayLength = 4000;        // feet
    std::int32_t MinLandingRunwayLength = 4000;        // feet
    std::int32_t MinTakeoffFlaps = 1;                  // raw flaps control position
    std::int32_t MinLandingFlaps = 1;                  // raw flaps control position
    bool UnitInMeters = false;                         // distance callouts in metres
    std::int32_t ExtendedHoldOnRunwayTime = 60;        // phase steps
    std::int32_t ExtendedHoldOnRunwayRepeatTime = 30;  // phase steps
    std::int32_t MaxTouchdownDistance = 3000;          // feet
    std::int32_t MaxApproachGroundSpeed = 165;         // knots
    // Also play each callout on this computer's own audio output.
    bool PlaySoundsLocally = false;
    bool RecordFlights = false;  // each run's flight written to the folder "Flights"
};

// The nine keys of section [TARV] that the advisories use, in the order of AdvisorySettings.
constexpr std::size_t AdvisoryKeyCount = 9;
extern const char* const AdvisoryKeys[AdvisoryKeyCount];

// Their values in the same order, UnitInMeters as 0 or 1.
std::array<std::int32_t, AdvisoryKeyCount> AdvisoryValues(const AdvisorySettings& settings);

// The one record of the advisory monitor.
struct MonitorState {
    int phase = 0;             // Phase (advisory/advisory_state.h); PhaseStartup at creation
    double cosLatitude = 0.0;  // east-west scale, set by each runway load
    AdvisorySettings settings;
};

// Empty until first needed; see EnsureMonitorState.
extern std::unique_ptr<MonitorState> monitorState;

// Creates monitorState (phase PhaseStartup) unless it exists, and returns it.
MonitorState& EnsureMonitorState();

// Reads the keys of section "TARV" of the "Tarvik.ini" in the settings folder (fileFolders) into
// monitorState; a missing file, section or key gives that key's default.
void LoadSettings();

// `text` without the blanks, tabs and line ends around it, as the keys, values and headers of
// "Tarvik.ini" are read.
std::string_view WithoutBlanks(std::string_view text);

// What is wrong with the section headers of the text of "Tarvik.ini", one notice per line: a
// line that starts with '[' (after blanks, and on the first line after a UTF-8 byte-order mark)
// and is no header of a section the program reads, with its line number, and the header it is
// close to ("[Call outs]": "[Callouts]"). The sections read are [TARV], [Callouts] and
// [Aircraft <words>] (see KnownSections in the definition); names match without regard to case
// or blanks around them, as the ini readers match them.
std::vector<std::string> SectionHeaderNotices(std::string_view text);

// SectionHeaderNotices of the "Tarvik.ini" in the settings folder; none when it cannot be read.
std::vector<std::string> ReadSectionHeaderNotices();
