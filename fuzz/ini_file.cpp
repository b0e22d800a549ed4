// The ini reader on any text: a key the program reads from its section, the sections of the
// callouts and of the aircraft read and parsed as the program does (the text itself matched as a
// title), and any section and key.
//
// Input: the ini text; when it holds two NUL bytes, what follows the first is a section name and
// what follows the second a key name, also looked up. The program's key looked up is the one the
// input's length picks, so that every key is read without reading the text nine times each run.
#include "platform/common/ini_file.h"

#include <cstdint>
#include <string>

#include "base/settings.h"
#include "callouts/callout_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t sectionAt = input.find('\0');
    const std::size_t keyAt =
        sectionAt == std::string::npos ? std::string::npos : input.find('\0', sectionAt + 1);
    const std::string text = input.substr(0, sectionAt);
    ReadIniIntFromText(text, "TARV", AdvisoryKeys[size % AdvisoryKeyCount], 1234);
    ParseCalloutSection(ReadIniSectionFromText(text, "Callouts"));
    std::vector<AircraftSection> sections;
    std::vector<std::string> notices;
    for (const std::string& name : ReadIniSectionNamesFromText(text)) {
        if (const std::optional<std::string> words = AircraftSectionName(name)) {
            sections.push_back(
                ParseAircraftSection(*words, ReadIniSectionFromText(text, name), notices));
        }
    }
    MatchAircraftSection(sections, text);
    if (keyAt != std::string::npos) {
        const std::string section = input.substr(sectionAt + 1, keyAt - sectionAt - 1);
        const std::string key = input.substr(keyAt + 1);
        ReadIniIntFromText(text, section, key, -1);
    }
    return 0;
}
