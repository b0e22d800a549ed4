// The thresholds of the advisories, read once at start from "Tarvik.ini" beside the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
// monitorState; a missing file, section or key gives that key's default. Also reads the aircraft
// sections into aircraftSettings (below).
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

// ---- Reading a section's lines ----------------------------------------------------------------

// The text in lower case (ASCII letters only).
std::string LowerText(std::string_view text);

// A value up to its comment: a ';' after a blank.
std::string_view WithoutIniComment(std::string_view value);

// A line of a section as "key=value": false for a blank line and a comment (starting with ';'
// or '#'); else the key and the value without the blanks around them, the value up to its
// comment (empty without an '=').
bool SplitIniLine(std::string_view line, std::string_view& key, std::string_view& value);

// ---- Settings per aircraft ------------------------------------------------------------------
//
// Sections "[Aircraft <words>]" of Tarvik.ini hold any of the nine thresholds of [TARV] for the
// aircraft whose title (as the simulator serves it) holds all the words. The first such section
// in the file that matches the title applies, key by key over [TARV]; with none, or without a
// title, [TARV] applies alone. Without any such section the title is never asked for.

struct AircraftSection {
    std::string name;                // the words as written: "Cessna 172" of [Aircraft Cessna 172]
    std::vector<std::string> words;  // lower case; a section without any never matches
    std::vector<std::string> lines;  // as read, kept by the flight recorder
    std::array<std::optional<std::int32_t>, AdvisoryKeyCount> values;  // by AdvisoryKeys
};

struct AircraftSettings {
    AdvisorySettings fromTarv;  // what [TARV] alone gives
    std::vector<AircraftSection> sections;
    std::vector<std::string> notices;  // what is wrong in them, said once at start
    bool titleRead = false;            // a title has been read since the start
    std::string title;                 // the last one read ("" when there was none)
    int applied = -1;                  // the section that applies, by index; -1: [TARV]
};

// The sections of this run; none until LoadSettings.
extern AircraftSettings aircraftSettings;

// The words of a section's header ("Aircraft Cessna 172" gives "Cessna 172"), when it is an
// aircraft section: "Aircraft" (in any case) and a blank, then its words.
std::optional<std::string> AircraftSectionName(const std::string& header);

// Reads an aircraft section's lines ("key=value", as ReadIniSection gives them): keys as in
// [TARV] without regard to case or blanks, a whole number each (with a sign, within 32 bits;
// UnitInMeters true when not 0), a ';' after a blank starting a comment, lines starting with ';'
// or '#' comments, the first line of a key winning. An unknown key or a bad value (which then
// keeps [TARV]'s) is added to `notices`.
AircraftSection ParseAircraftSection(const std::string& name, const std::vector<std::string>& lines,
                                     std::vector<std::string>& notices);

// The first section whose words all appear in the title, ignoring case (a word may be part of a
// longer one: "172" is in "C172P"); -1 for none, and always for an empty title.
int MatchAircraftSection(const std::vector<AircraftSection>& sections, std::string_view title);

// [TARV]'s settings with the section's values over them (none: [TARV]'s alone).
AdvisorySettings SettingsForAircraft(const AdvisorySettings& fromTarv,
                                     const AircraftSection* section);

// Takes the title just read (empty when none could be read): the settings of its section go into
// monitorState. True when the title differs from the one read before (always at the first).
bool ApplyAircraftTitle(const std::string& title);

// What applies, for the status line: "<title>: settings of [Aircraft <words>]", or of [TARV];
// "no aircraft title" in the place of an empty one.
std::string AircraftSettingsText();
