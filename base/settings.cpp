#include "base/settings.h"

#include "base/program.h"
#include "platform/platform.h"

std::unique_ptr<MonitorState> monitorState;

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
    EnsureMonitorState().settings = settings;
}
