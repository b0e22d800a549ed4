/*
 * Turns "Tarvik.ini" into the advisory thresholds in force, first from [TARV] and then, once an
 * aircraft title is known, with one aircraft section laid over them. LoadSettings must run before
 * ApplyAircraftTitle: it fills aircraftSettings with the [TARV] values and the parsed sections,
 * from which each title rebuilds the settings in monitorState. The header check is a separate pass
 * over the raw text that changes no setting and only returns notices. Both globals are used
 * without a lock.
 */
#include "base/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "base/program.h"
#include "platform/platform.h"

std::unique_ptr<MonitorState> monitorState;
AircraftSettings aircraftSettings;

// The index of a key here is also its index in AdvisoryValues, in SetThreshold and in
// AircraftSection::values, so a key added or moved here must be added or moved in those as well.
const char* const AdvisoryKeys[AdvisoryKeyCount] = {
    "MinTakeoffRunwayLength",
    "MinLandingRunwayLength",
    "MinTakeoffFlaps",
    "MinLandingFlaps",
    "UnitInMeters",
    "ExtendedHoldOnRunwayTime",
    "ExtendedHoldOnRunwayRepeatTime",
    "MaxTouchdownDistance",
    "MaxApproachGroundSpeed",
};

std::array<std::int32_t, AdvisoryKeyCount> AdvisoryValues(const AdvisorySettings& settings) {
    return {settings.MinTakeoffRunwayLength,
            settings.MinLandingRunwayLength,
            settings.MinTakeoffFlaps,
            settings.MinLandingFlaps,
            settings.UnitInMeters ? 1 : 0,
            settings.ExtendedHoldOnRunwayTime,
            settings.ExtendedHoldOnRunwayRepeatTime,
            settings.MaxTouchdownDistance,
            settings.MaxApproachGroundSpeed};
}

namespace {

// The sections of "Tarvik.ini" the program reads, as their headers name them between the
// brackets. A name ending in a blank stands for every name that begins with it.
constexpr std::string_view KnownSections[] = {"TARV", "Callouts", "Aircraft "};

// Three bytes that an editor may put before the first line; left in place, they would hide a '['
// that begins the file.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t\r\n";

// Lower case, without blanks, '-' and '_': the name as a typo may have changed it.
std::string Folded(std::string_view name) {
    // Folding makes "Call outs", "call_outs" and "Callouts" all "callouts", so such differences
    // cost nothing in EditDistance.
    std::string folded;
    for (const char c : name) {
        if (c != ' ' && c != '\t' && c != '-' && c != '_') {
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded;
}

// How many characters must be put in, taken out, changed or swapped with the next to make `a`
// into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of making the first i characters of a into the first j of b. The extra
    // row and column stand for the empty prefix, where the cost is simply the length of the other
    // one.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // Two neighbours in swapped order count as one edit, not two. For "tavr" and "tarv",
            // d[2][2] is 0 for the common "ta", so d[4][4] becomes 0 + 1 = 1, which is still
            // within the limit CloseHeader sets for a short name.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the text between a header's brackets names a section the program reads.
bool Known(std::string_view inside) {
    // Two trimmings are needed: name loses the blanks on both sides for whole-name matches, while
    // begun keeps those at the end, because a family such as "Aircraft " is compared including its
    // blank. The min keeps substr in range when inside is all blanks and find_first_not_of returns
    // npos.
    const std::string_view name = WithoutBlanks(inside);
    const std::string_view begun =
        inside.substr(std::min(inside.find_first_not_of(Blanks), inside.size()));
    return std::any_of(
        std::begin(KnownSections), std::end(KnownSections), [&](std::string_view known) {
            return known.ends_with(' ') ? SameLetters(begun.substr(0, known.size()), known)
                                        : SameLetters(name, known);
        });
}

// The known header that `name` is close to, "" for none: a typo or two away (one in a short
// name), or, for a family of names, in its first word.
std::string CloseHeader(std::string_view name) {
    for (const std::string_view known : KnownSections) {
        // Folding drops the family's closing blank too, so the stem of "Aircraft " is "aircraft".
        const std::string stem = Folded(known);
        const bool family = known.ends_with(' ');
        // For a family just the first word is compared, since the words after it are free. When
        // the separator is not a blank, as in "Aircraft-Cessna", the folded word "aircraftcessna"
        // is cut back to its stem and so still counts as close.
        std::string candidate = Folded(family ? name.substr(0, name.find(' ')) : name);
        if (family && candidate.starts_with(stem)) {
            candidate = stem;
        }
        // "tarv" has four letters and allows one edit; "callouts" and "aircraft" have eight and
        // allow two. A bare "[Aircraft]", which Known refuses for want of the blank, has distance
        // 0 here and is answered with "[Aircraft ...]".
        if (EditDistance(candidate, stem) <= (stem.size() <= 4 ? 1u : 2u)) {
            std::string header(1, '[');
            header += known;
            header += family ? "...]" : "]";
            return header;
        }
    }
    return "";
}

// Must stay in lower case: AircraftSectionName compares it with lowered text.
constexpr std::string_view AircraftWord = "aircraft";

// A whole number that is the whole text, with an optional sign, within 32 bits.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
    // std::from_chars takes a '-' but no '+', so the plus sign is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that is no digit, so the end is
    // checked as well: "12ft" parses 12 but ends early and is refused. "2147483648" is refused
    // through error, being one above the largest 32-bit value.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Writes one threshold by its AdvisoryKeys index, which must be below AdvisoryKeyCount. The null
// entry marks UnitInMeters, the one bool among the nine, which no int32 pointer can address.
void SetThreshold(AdvisorySettings& settings, std::size_t key, std::int32_t value) {
    std::int32_t* const fields[AdvisoryKeyCount] = {&settings.MinTakeoffRunwayLength,
                                                    &settings.MinLandingRunwayLength,
                                                    &settings.MinTakeoffFlaps,
                                                    &settings.MinLandingFlaps,
                                                    nullptr,
                                                    &settings.ExtendedHoldOnRunwayTime,
                                                    &settings.ExtendedHoldOnRunwayRepeatTime,
                                                    &settings.MaxTouchdownDistance,
                                                    &settings.MaxApproachGroundSpeed};
    if (fields[key] == nullptr) {
        settings.UnitInMeters = value != 0;
    } else {
        *fields[key] = value;
    }
}

// Reads the aircraft sections of the file at `widePath` into aircraftSettings.
void LoadAircraftSections(const std::wstring& widePath) {
    // Sections are appended in the order the names are returned, and MatchAircraftSection lets the
    // earliest match win, so this order decides which section applies.
    for (const std::wstring& header : ReadIniSectionNames(widePath.c_str())) {
        const std::optional<std::string> name = AircraftSectionName(WideToNarrow(header));
        if (!name) {
            continue;
        }
        std::vector<std::string> lines;
        for (const std::wstring& line : ReadIniSection(header.c_str(), widePath.c_str())) {
            lines.push_back(WideToNarrow(line));
        }
        aircraftSettings.sections.push_back(
            ParseAircraftSection(*name, lines, aircraftSettings.notices));
    }
}

}  // namespace

// The result is a view into text, so the caller must keep the underlying string alive. Text of
// nothing but blanks gives an empty view.
std::string_view WithoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// The unsigned char parameter matters: std::tolower is undefined for the negative values that
// bytes above 127 have where char is signed.
std::string LowerText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view WithoutIniComment(std::string_view value) {
    for (std::size_t at = value.find(';'); at != std::string_view::npos;
         at = value.find(';', at + 1)) {
        // A ';' with no blank before it belongs to the value and the search goes on: "10;5 ; x"
        // gives "10;5 ", whose last blank is left for the caller to trim.
        if (at > 0 && (value[at - 1] == ' ' || value[at - 1] == '\t')) {
            return value.substr(0, at);
        }
    }
    return value;
}

// On false, key and value are left untouched; on true, both are views into line and live no longer
// than it does.
bool SplitIniLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view text = WithoutBlanks(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') {
        return false;
    }
    const std::size_t equals = text.find('=');
    key = WithoutBlanks(text.substr(0, equals));
    // The comment is cut before the blanks are trimmed. In "key= ; note" the blank before the ';'
    // is what marks the comment; trimmed first, the value would be "; note".
    value = equals == std::string_view::npos
                ? std::string_view()
                : WithoutBlanks(WithoutIniComment(text.substr(equals + 1)));
    return true;
}

MonitorState& EnsureMonitorState() {
    if (!monitorState) {
        monitorState = std::make_unique<MonitorState>();
    }
    return *monitorState;
}

void LoadSettings() {
    AdvisorySettings settings;  // the defaults
    // A path that cannot be built reads like a missing file: every key keeps its default.
    const char* path = BuildPath(fileFolders.settings.c_str(), "Tarvik.ini", "");
    // path points into the shared buffer of BuildPath and is read again further down, so no other
    // BuildPath call may come in between.
    if (path != nullptr) {
        const std::wstring widePath = NarrowToWide(path);
        const auto read = [&](const wchar_t* key, std::int32_t defaultValue) {
            return static_cast<std::int32_t>(
                ReadIniInt(L"TARV", key, defaultValue, widePath.c_str()));
        };
        settings.MinTakeoffRunwayLength =
            read(L"MinTakeoffRunwayLength", settings.MinTakeoffRunwayLength);
        settings.MinLandingRunwayLength =
            read(L"MinLandingRunwayLength", settings.MinLandingRunwayLength);
        settings.MinTakeoffFlaps = read(L"MinTakeoffFlaps", settings.MinTakeoffFlaps);
        settings.MinLandingFlaps = read(L"MinLandingFlaps", settings.MinLandingFlaps);
        settings.UnitInMeters = read(L"UnitInMeters", 0) != 0;
        settings.ExtendedHoldOnRunwayTime =
            read(L"ExtendedHoldOnRunwayTime", settings.ExtendedHoldOnRunwayTime);
        settings.ExtendedHoldOnRunwayRepeatTime =
            read(L"ExtendedHoldOnRunwayRepeatTime", settings.ExtendedHoldOnRunwayRepeatTime);
        settings.MaxTouchdownDistance =
            read(L"MaxTouchdownDistance", settings.MaxTouchdownDistance);
        settings.MaxApproachGroundSpeed =
            read(L"MaxApproachGroundSpeed", settings.MaxApproachGroundSpeed);
        // These last two switches are not in AdvisoryKeys, so an aircraft section cannot set them;
        // there they are reported as unknown keys.
        settings.PlaySoundsLocally = read(L"PlaySoundsLocally", 0) != 0;
        settings.RecordFlights = read(L"RecordFlights", 0) != 0;
    }
    // Reset before the sections are read, because LoadAircraftSections appends: a second load
    // would otherwise double the sections and notices. The reset also clears titleRead, so the
    // next ApplyAircraftTitle reports a change.
    aircraftSettings = AircraftSettings{};
    aircraftSettings.fromTarv = settings;
    if (path != nullptr) {
        LoadAircraftSections(NarrowToWide(path));
    }
    // Only the settings are replaced; phase and cosLatitude of an existing record stay as they
    // are.
    EnsureMonitorState().settings = settings;
}

std::vector<std::string> SectionHeaderNotices(std::string_view text) {
    if (text.starts_with(Utf8ByteOrderMark)) {
        text.remove_prefix(Utf8ByteOrderMark.size());
    }
    std::vector<std::string> notices;
    // The count goes up in the loop header, so lines skipped by continue are numbered too.
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = WithoutBlanks(text.substr(0, end));
        // Takes the line and its '\n' off the text before any continue can be reached; this is
        // what makes the loop end. A last line without '\n' uses up all that remains.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.starts_with('[')) {
            continue;
        }
        const std::string at = " on line " + std::to_string(number);
        const std::size_t close = line.find(']');
        std::string notice(1, '\'');
        if (close == std::string_view::npos) {
            notices.push_back(notice.append(line) + "'" + at +
                              " lacks its ']': the section is not read");
            continue;
        }
        // close is at least 1, since the line starts with '[', so close - 1 cannot wrap; "[]"
        // gives an empty name.
        const std::string_view inside = line.substr(1, close - 1);
        if (Known(inside)) {
            continue;
        }
        const std::string meant = CloseHeader(WithoutBlanks(inside));
        notices.push_back("unknown section " + notice.append(line.substr(0, close + 1)) + "'" + at +
                          ", not read" + (meant.empty() ? "" : " (meant " + meant + "?)"));
    }
    return notices;
}

std::vector<std::string> ReadSectionHeaderNotices() {
    const char* path = BuildPath(fileFolders.settings.c_str(), "Tarvik.ini", "");
    if (path == nullptr) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty file's buffer sets the stream's failbit, so an empty file also leaves
    // here, with the same empty result.
    if (!file || !(text << file.rdbuf())) {
        return {};
    }
    return SectionHeaderNotices(text.str());
}

std::optional<std::string> AircraftSectionName(const std::string& header) {
    const std::string_view text = WithoutBlanks(header);
    // The size test comes first so that the character after the word exists when it is read. As
    // text is already trimmed, a blank there means at least one word follows, so a returned name
    // is never empty.
    if (text.size() <= AircraftWord.size() ||
        LowerText(text.substr(0, AircraftWord.size())) != AircraftWord ||
        (text[AircraftWord.size()] != ' ' && text[AircraftWord.size()] != '\t')) {
        return std::nullopt;
    }
    return std::string(WithoutBlanks(text.substr(AircraftWord.size())));
}

AircraftSection ParseAircraftSection(const std::string& name, const std::vector<std::string>& lines,
                                     std::vector<std::string>& notices) {
    AircraftSection section;
    section.name = name;
    section.lines = lines;
    const std::string where = "[Aircraft " + name + "] ";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t begin = name.find_first_not_of(Blanks, at);
        if (begin == std::string::npos) {
            break;
        }
        // The last word has no blank after it, and min turns npos into the end of the name:
        // "Cessna 172" gives "cessna" from 0 to 6 and "172" from 7 to 10.
        const std::size_t end = std::min(name.find_first_of(Blanks, begin), name.size());
        section.words.push_back(LowerText(std::string_view(name).substr(begin, end - begin)));
        at = end;
    }
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        std::string_view key;
        std::string_view value;
        if (!SplitIniLine(line, key, value)) {
            continue;
        }
        const std::string lowerKey = LowerText(key);
        if (std::find(seen.begin(), seen.end(), lowerKey) != seen.end()) {
            continue;  // the first line of a key wins
        }
        // Recorded before the key and value are checked, so a first line with a bad value still
        // blocks later ones: after "MinLandingFlaps=x", a "MinLandingFlaps=3" is ignored and
        // [TARV]'s value stays. A repeated unknown key is likewise reported once.
        seen.push_back(lowerKey);
        const auto known = std::find_if(
            std::begin(AdvisoryKeys), std::end(AdvisoryKeys),
            [&lowerKey](const char* threshold) { return LowerText(threshold) == lowerKey; });
        if (known == std::end(AdvisoryKeys)) {
            notices.push_back(where + "unknown key '" + std::string(key) + "'");
            continue;
        }
        const std::optional<std::int32_t> number = WholeNumber(value);
        if (!number) {
            notices.push_back(where + std::string(key) + "=" + std::string(value) +
                              " is not a whole number, [TARV]'s used");
            continue;
        }
        section.values[static_cast<std::size_t>(known - std::begin(AdvisoryKeys))] = number;
    }
    return section;
}

int MatchAircraftSection(const std::vector<AircraftSection>& sections, std::string_view title) {
    const std::string lowerTitle = LowerText(title);
    for (std::size_t index = 0; index < sections.size() && !lowerTitle.empty(); ++index) {
        const std::vector<std::string>& words = sections[index].words;
        // all_of is true for an empty range, so without the empty test a section with no words
        // would match every title.
        if (!words.empty() && std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                return lowerTitle.find(w) != std::string::npos;
            })) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

AdvisorySettings SettingsForAircraft(const AdvisorySettings& fromTarv,
                                     const AircraftSection* section) {
    // Starts from a fresh copy of [TARV]'s settings, so nothing set for a previous aircraft
    // carries over to the next one.
    AdvisorySettings settings = fromTarv;
    for (std::size_t key = 0; section != nullptr && key < AdvisoryKeyCount; ++key) {
        if (section->values[key]) {
            SetThreshold(settings, key, *section->values[key]);
        }
    }
    return settings;
}

bool ApplyAircraftTitle(const std::string& title) {
    AircraftSettings& aircraft = aircraftSettings;
    // Must be worked out before titleRead and title are overwritten. titleRead makes the first
    // call count as a change even for an empty title, which equals the initial one.
    const bool changed = !aircraft.titleRead || title != aircraft.title;
    aircraft.titleRead = true;
    aircraft.title = title;
    aircraft.applied = MatchAircraftSection(aircraft.sections, title);
    // The pointer into sections is valid only while that vector is unchanged; it is used at once
    // and not kept.
    const AircraftSection* section =
        aircraft.applied < 0 ? nullptr
                             : &aircraft.sections[static_cast<std::size_t>(aircraft.applied)];
    EnsureMonitorState().settings = SettingsForAircraft(aircraft.fromTarv, section);
    return changed;
}

std::string AircraftSettingsText() {
    const AircraftSettings& aircraft = aircraftSettings;
    const std::string title = aircraft.title.empty() ? "no aircraft title" : aircraft.title;
    // applied is an index into sections, so whatever replaces the sections must reset it too, as
    // LoadSettings does by assigning a whole new AircraftSettings.
    if (aircraft.applied < 0) {
        return title + ": settings of [TARV]";
    }
    return title + ": settings of [Aircraft " +
           aircraft.sections[static_cast<std::size_t>(aircraft.applied)].name + "]";
}
