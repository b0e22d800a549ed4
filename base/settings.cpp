#include "base/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/program.h"
#include "platform/platform.h"

std::unique_ptr<MonitorState> monitorState;
AircraftSettings aircraftSettings;

const char* const ThresholdKeys[ThresholdCount] = {"MinTakeoffRunwayLength",
                                                   "MinLandingRunwayLength",
                                                   "MinTakeoffFlaps",
                                                   "MinLandingFlaps",
                                                   "UnitInMeters",
                                                   "ExtendedHoldOnRunwayTime",
                                                   "ExtendedHoldOnRunwayRepeatTime",
                                                   "MaxTouchdownDistance",
                                                   "MaxApproachGroundSpeed"};

namespace {

constexpr std::string_view Blanks = " \t\r\n";
constexpr std::string_view AircraftWord = "aircraft";

// A whole number that is the whole text, with an optional sign, within 32 bits.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void SetThreshold(AdvisorySettings& settings, std::size_t key, std::int32_t value) {
    std::int32_t* const fields[ThresholdCount] = {&settings.MinTakeoffRunwayLength,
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

std::string_view StrippedText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

std::string LowerText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view WithoutIniComment(std::string_view value) {
    for (std::size_t at = value.find(';'); at != std::string_view::npos;
         at = value.find(';', at + 1)) {
        if (at > 0 && (value[at - 1] == ' ' || value[at - 1] == '\t')) {
            return value.substr(0, at);
        }
    }
    return value;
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
        settings.PlaySoundsLocally = read(L"PlaySoundsLocally", 0) != 0;
        settings.RecordFlights = read(L"RecordFlights", 0) != 0;
    }
    aircraftSettings = AircraftSettings{};
    aircraftSettings.fromTarv = settings;
    if (path != nullptr) {
        LoadAircraftSections(NarrowToWide(path));
    }
    EnsureMonitorState().settings = settings;
}

std::optional<std::string> AircraftSectionName(const std::string& header) {
    const std::string_view text = StrippedText(header);
    if (text.size() <= AircraftWord.size() ||
        LowerText(text.substr(0, AircraftWord.size())) != AircraftWord ||
        (text[AircraftWord.size()] != ' ' && text[AircraftWord.size()] != '\t')) {
        return std::nullopt;
    }
    return std::string(StrippedText(text.substr(AircraftWord.size())));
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
        const std::size_t end = std::min(name.find_first_of(Blanks, begin), name.size());
        section.words.push_back(LowerText(std::string_view(name).substr(begin, end - begin)));
        at = end;
    }
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        const std::string_view text = StrippedText(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') {
            continue;
        }
        const std::size_t equals = text.find('=');
        const std::string_view key = StrippedText(text.substr(0, equals));
        const std::string_view value =
            equals == std::string_view::npos
                ? std::string_view()
                : StrippedText(WithoutIniComment(text.substr(equals + 1)));
        const std::string lowerKey = LowerText(key);
        if (std::find(seen.begin(), seen.end(), lowerKey) != seen.end()) {
            continue;  // the first line of a key wins
        }
        seen.push_back(lowerKey);
        const auto known = std::find_if(
            std::begin(ThresholdKeys), std::end(ThresholdKeys),
            [&lowerKey](const char* threshold) { return LowerText(threshold) == lowerKey; });
        if (known == std::end(ThresholdKeys)) {
            notices.push_back(where + "unknown key '" + std::string(key) + "'");
            continue;
        }
        const std::optional<std::int32_t> number = WholeNumber(value);
        if (!number) {
            notices.push_back(where + std::string(key) + "=" + std::string(value) +
                              " is not a whole number, [TARV]'s used");
            continue;
        }
        section.values[static_cast<std::size_t>(known - std::begin(ThresholdKeys))] = number;
    }
    return section;
}

int MatchAircraftSection(const std::vector<AircraftSection>& sections, std::string_view title) {
    const std::string lowerTitle = LowerText(title);
    for (std::size_t index = 0; index < sections.size() && !lowerTitle.empty(); ++index) {
        const std::vector<std::string>& words = sections[index].words;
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
    AdvisorySettings settings = fromTarv;
    for (std::size_t key = 0; section != nullptr && key < ThresholdCount; ++key) {
        if (section->values[key]) {
            SetThreshold(settings, key, *section->values[key]);
        }
    }
    return settings;
}

bool ApplyAircraftTitle(const std::string& title) {
    AircraftSettings& aircraft = aircraftSettings;
    const bool changed = !aircraft.titleRead || title != aircraft.title;
    aircraft.titleRead = true;
    aircraft.title = title;
    aircraft.applied = MatchAircraftSection(aircraft.sections, title);
    const AircraftSection* section =
        aircraft.applied < 0 ? nullptr
                             : &aircraft.sections[static_cast<std::size_t>(aircraft.applied)];
    EnsureMonitorState().settings = SettingsForAircraft(aircraft.fromTarv, section);
    return changed;
}

std::string AircraftSettingsText() {
    const AircraftSettings& aircraft = aircraftSettings;
    const std::string title = aircraft.title.empty() ? "no aircraft title" : aircraft.title;
    if (aircraft.applied < 0) {
        return title + ": settings of [TARV]";
    }
    return title + ": settings of [Aircraft " +
           aircraft.sections[static_cast<std::size_t>(aircraft.applied)].name + "]";
}
