/*
 * Turns the ini section "Callouts" into the global calloutSettings and finds each callout's sound
 * by it. LoadCalloutSettings reads the lines, ParseCalloutSection judges them without touching the
 * global, and the voice folder is looked for afterwards, since that needs the program's folders. A
 * value that cannot be used is passed over with a notice, and CalloutNoticeText joins the notices
 * for display. CalloutSoundPath depends on voicePath, so the load must come first for the pilot's
 * folder to be used.
 */
#include "callouts/callout_settings.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/program.h"
#include "base/settings.h"
#include "platform/platform.h"

CalloutSettings calloutSettings;

namespace {

constexpr CalloutId HighestRunwayNumber = 36;

bool InRunwayNumbers(CalloutId id) {
    return id <= HighestRunwayNumber || id == CalloutLeft || id == CalloutRight ||
           id == CalloutCenter;
}

// The callout the key names, -1 for none.
CalloutId CalloutNamed(const std::string& lowerKey) {
    // Whole names are compared, so a runway number needs both its digits: "09" gives 9, while "9"
    // matches nothing and ends as an unknown callout.
    for (CalloutId id = 0; id < CalloutCount; ++id) {
        if (LowerText(CalloutNames[id]) == lowerKey) {
            return id;
        }
    }
    return -1;
}

// A whole number from 0 to `highest`, digits only; -1 for anything else.
int WholeNumber(std::string_view value, int highest) {
    // The length limit keeps std::stoi from overflowing, and the test for an empty value keeps it
    // from throwing, as all_of is true for no characters. Leading zeros pass: "050" gives 50, but
    // "0050" is refused for its length.
    if (value.empty() || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return -1;
    }
    const int number = std::stoi(std::string(value));
    return number <= highest ? number : -1;
}

// 1 for on, 0 for off; -1, with a notice, for anything else.
int OnOrOff(std::string_view value, const std::string& written, std::vector<std::string>& notices) {
    const int on = WholeNumber(value, 1);
    if (on < 0) {
        notices.push_back(written + " is not 0 (off) or 1 (on), ignored");
    }
    return on;
}

bool IsAbsolute(const std::string& folder) {
    return folder[0] == '/' || folder[0] == '\\' ||
           (folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) != 0 &&
            folder[1] == ':');
}

// The voice folder's full path with its trailing separator, or why it cannot be used.
std::string FindVoiceFolder(const std::string& folder, std::string& why) {
    // The folder must not be empty, because back() below needs a character; the caller tests for
    // that.
    std::string path = IsAbsolute(folder) ? folder : fileFolders.settings + folder;
    if (path.back() != '/' && path.back() != '\\') {
        path += PathSeparator();
    }
    // Measured after the separator is added, so that it counts towards the length.
    if (path.size() >= PathBufferSize) {
        why = "its path is too long";
        return {};
    }
    if (KindOfPath(NarrowToWide(path)) != PathKind::Folder) {
        why = "no such folder";
        return {};
    }
    return path;
}

}  // namespace

CalloutSettings ParseCalloutSection(const std::vector<std::string>& lines) {
    CalloutSettings settings;
    settings.lines = lines;
    std::array<int, CalloutCount> own;  // a callout's own line: 0 off, 1 on, -1 none
    own.fill(-1);
    int group = -1;  // the line "Runway Numbers", the same way
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        std::string_view name;
        std::string_view value;
        if (!SplitIniLine(line, name, value)) {
            continue;
        }
        const std::string key = LowerText(name);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;  // the first line of a key wins
        }
        // The key counts as seen before its value is checked, so a bad first line still shuts out
        // a later good one: "Volume=abc" and then "Volume=50" leaves 100 and one notice.
        seen.push_back(key);
        const std::string written = std::string(name) + "=" + std::string(value);
        if (key == "volume") {
            const int volume = WholeNumber(value, 100);
            if (volume < 0) {
                settings.notices.push_back(written +
                                           " is not a whole number from 0 to 100, 100 used");
            } else {
                settings.volumePercent = volume;
            }
            continue;
        }
        if (key == "voicefolder") {
            settings.voiceFolder = std::string(value);
            continue;
        }
        if (key == "wholephrases") {
            const int on = OnOrOff(value, written, settings.notices);
            if (on >= 0) {
                settings.wholePhrases = on == 1;
            }
            continue;
        }
        const CalloutId id = CalloutNamed(key);
        // "runway numbers" is no callout's name, so it passes here with id -1, which below selects
        // `group` and does not index `own`.
        if (id < 0 && key != "runway numbers") {
            settings.notices.push_back("unknown callout '" + std::string(name) + "'");
            continue;
        }
        const int on = OnOrOff(value, written, settings.notices);
        // After a bad value the slot keeps its -1, so a runway number with such a line still
        // follows the group.
        if (on >= 0) {
            (id < 0 ? group : own[static_cast<std::size_t>(id)]) = on;
        }
    }
    // Settled after all lines are read, so their order does not matter: with "09=1" and "Runway
    // Numbers=0" either way round, 09 is on and 10 is off. "Flaps" is outside the group and
    // without a line of its own stays on.
    for (CalloutId id = 0; id < CalloutCount; ++id) {
        const auto at = static_cast<std::size_t>(id);
        int on = own[at];
        if (on < 0) {
            on = InRunwayNumbers(id) && group >= 0 ? group : 1;
        }
        settings.turnedOff[at] = on == 0;
    }
    return settings;
}

void LoadCalloutSettings() {
    std::vector<std::string> lines;
    // A path that cannot be built reads like a missing file: the defaults.
    if (const char* ini = BuildPath(fileFolders.settings.c_str(), "Tarvik.ini", "")) {
        for (const std::wstring& line : ReadIniSection(L"Callouts", NarrowToWide(ini).c_str())) {
            lines.push_back(WideToNarrow(line));
        }
    }
    // This replaces the whole struct, so the header notices and voicePath must be filled in after
    // it.
    calloutSettings = ParseCalloutSection(lines);
    // A header the program does not know first: it explains the keys that are missed.
    std::vector<std::string> notices = ReadSectionHeaderNotices();
    notices.insert(notices.end(), calloutSettings.notices.begin(), calloutSettings.notices.end());
    calloutSettings.notices = std::move(notices);
    const std::string& folder = calloutSettings.voiceFolder;
    if (!folder.empty() && !fileFolders.settings.empty()) {
        std::string why;
        calloutSettings.voicePath = FindVoiceFolder(folder, why);
        if (calloutSettings.voicePath.empty()) {
            calloutSettings.notices.push_back("VoiceFolder=" + folder + ": " + why +
                                              ", the program folder's sounds used");
        }
    }
}

std::string CalloutNoticeText() {
    std::string text;
    for (const std::string& notice : calloutSettings.notices) {
        text += (text.empty() ? "Tarvik.ini: " : "; ") + notice;
    }
    return text;
}

const char* CalloutSoundPath(CalloutId id) {
    // The id is used as an index unchecked: it must be from 0 to CalloutCount - 1.
    const char* name = CalloutNames[id];
    if (!calloutSettings.voicePath.empty()) {
        const char* path = BuildPath(calloutSettings.voicePath.c_str(), name, ".wav");
        // Tested for each sound on each call, so a voice folder may hold just some of the files.
        if (path != nullptr && KindOfPath(NarrowToWide(path)) == PathKind::File) {
            return path;
        }
    }
    return BuildPath(fileFolders.sounds.c_str(), name, ".wav");
}
