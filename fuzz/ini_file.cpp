// The ini reader on any text: every key the program reads from its section, and any section and
// key.
//
// Input: the ini text; when it holds two NUL bytes, what follows the first is a section name and
// what follows the second a key name, also looked up.
#include "platform/common/ini_file.h"

#include <cstdint>
#include <string>

namespace {

const char* const ProgramKeys[] = {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t sectionAt = input.find('\0');
    const std::size_t keyAt =
        sectionAt == std::string::npos ? std::string::npos : input.find('\0', sectionAt + 1);
    const std::string text = input.substr(0, sectionAt);
    for (const char* key : ProgramKeys) {
        ReadIniIntFromText(text, "TARV", key, 1234);
    }
    if (keyAt != std::string::npos) {
        const std::string section = input.substr(sectionAt + 1, keyAt - sectionAt - 1);
        const std::string key = input.substr(keyAt + 1);
        ReadIniIntFromText(text, section, key, -1);
    }
    // A missing key keeps its default.
    if (ReadIniIntFromText(text, "TARV", "NoSuchKey\n", 77) != 77) {
        __builtin_trap();
    }
    return 0;
}
