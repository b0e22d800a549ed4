#include "simlink/aircraft_sample.h"

#include <cstring>

#include "base/settings.h"
#include "numeric/units.h"
#include "platform/platform.h"
#include "simlink/flight_recorder.h"
#include "simlink/fsuipc_client.h"

AircraftState aircraftState;
bool linkConnected = false;
unsigned failedSamplesInARow = 0;

namespace {

// Degrees from the simulator's 64-bit position: a signed whole part and an unsigned fraction.
double PositionDegrees(std::int32_t high, std::uint32_t low, double degreesPerUnit) {
    double value = low * (1.0 / 4294967296.0);
    value += high;
    return value * degreesPerUnit;
}

// The 64-bit position as one signed number: the high word's units and the low word's fraction.
std::int64_t RawPosition(std::int32_t high, std::uint32_t low) {
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low);
}

// Whole units from a raw value scaled by 65536: the product truncated first, then divided.
std::int32_t ScaledWhole(std::uint32_t raw, double factor) {
    return TruncateToInt32(raw * factor) / 65536;
}

// After a failed sample on the connected link: gives the link up when the simulator has gone.
// A window that has gone is final at once; one that is still there may be busy for a while
// (loading a flight, a dialog of its own) and is given up only after a run of failures.
void NoteFailedSample() {
    ++failedSamplesInARow;
    if (WindowExists(simLink.m_serverWnd) && failedSamplesInARow < LinkLostAfterFailedSamples) {
        return;
    }
    simLink.Close();
    linkConnected = false;
    failedSamplesInARow = 0;
    SetStatusText(L"Waiting for connection with FS...");
}

}  // namespace

void SampleAircraftState() {
    if (!linkConnected) {
        SetStatusText(L"Waiting for connection with FS...");
        simLink.Open();
        if (simLink.m_resultCode == ResultOk) {
            linkConnected = true;
            failedSamplesInARow = 0;
            SetStatusText(L"Connected with FS!");
            if (FollowAircraftTitle(true)) {
                TellAircraftSettings();
            }
        }
    }
    std::int32_t latitudeHigh = 0;
    std::uint32_t latitudeLow = 0;
    std::int32_t longitudeHigh = 0;
    std::uint32_t longitudeLow = 0;
    std::uint32_t heading = 0;
    std::uint32_t groundSpeed = 0;
    std::uint32_t radioAltitude = 0;
    std::uint16_t onGround = 0;
    simLink.Read(OffsetLatitudeHigh, 4, &latitudeHigh);
    simLink.Read(OffsetLatitudeLow, 4, &latitudeLow);
    simLink.Read(OffsetLongitudeHigh, 4, &longitudeHigh);
    simLink.Read(OffsetLongitudeLow, 4, &longitudeLow);
    simLink.Read(OffsetHeading, 4, &heading);
    simLink.Read(OffsetGroundSpeed, 4, &groundSpeed);
    simLink.Read(OffsetRadioAltitude, 4, &radioAltitude);
    simLink.Read(OffsetOnGround, 2, &onGround);
    simLink.Process();
    if (simLink.m_resultCode != ResultOk) {
        RecordFailedSample();
        if (linkConnected) {
            NoteFailedSample();
        }
        return;
    }
    failedSamplesInARow = 0;
    aircraftState.latitude = PositionDegrees(latitudeHigh, latitudeLow, 90.0 / 10001750.0);
    aircraftState.longitude = PositionDegrees(longitudeHigh, longitudeLow, 360.0 / 4294967296.0);
    aircraftState.heading = static_cast<std::int32_t>(((heading >> 16) * 360u) >> 16);
    aircraftState.groundSpeed = ScaledWhole(groundSpeed, 1.943844);
    aircraftState.radioAltitude = ScaledWhole(radioAltitude, 3.28084);
    aircraftState.onGround = onGround != 0;
    RecordSample(RawPosition(latitudeHigh, latitudeLow), RawPosition(longitudeHigh, longitudeLow));
}

std::string ReadAircraftTitle() {
    char raw[AircraftTitleSize] = {};
    if (!simLink.Read(OffsetAircraftTitle, AircraftTitleSize, raw) || !simLink.Process()) {
        return {};
    }
    std::string title(raw, strnlen(raw, sizeof raw));
    for (char& c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';  // one line of text, wherever it is shown or written
        }
    }
    return title;
}

bool FollowAircraftTitle(bool atConnection) {
    if (aircraftSettings.sections.empty()) {
        return false;
    }
    const std::string title = ReadAircraftTitle();
    const bool changed = ApplyAircraftTitle(title);
    if (changed) {
        RecordAircraftTitle(title);
    }
    return changed || atConnection;
}

std::wstring TellAircraftSettings() {
    const std::wstring text = L"Connected with FS! " + NarrowToWide(AircraftSettingsText());
    SetStatusText(text);
    TellOnStandardError(text);
    return text;
}

std::int32_t ReadTouchdownVerticalSpeed() {
    std::int32_t raw = 0;
    if (!simLink.Read(OffsetVerticalSpeed, 4, &raw) || !simLink.Process()) {
        return 0;  // no value: no report
    }
    // The product wraps like the 32-bit multiplication it stands for.
    const auto perMinute = static_cast<std::int32_t>(static_cast<std::int64_t>(raw) * 60);
    const std::int32_t feetPerMinute =
        TruncateToInt32(static_cast<double>(perMinute) * 3.28084 * 0.00390625);
    RecordVerticalSpeed(raw, feetPerMinute);
    return feetPerMinute;
}

void PlayCallout(const char* path, std::int32_t id) {
    const std::uint32_t trigger = 1;
    simLink.Write(OffsetSoundPath, static_cast<std::uint32_t>(std::strlen(path) + 1), path);
    simLink.Write(OffsetSoundId, 4, &id);
    simLink.Write(OffsetSoundTrigger, 4, &trigger);  // last: the simulator side acts on it
    simLink.Process();
    RecordCallout(id, path);
}

void ShowSimMessage(const char* text) {
    const std::uint16_t displayControl = 30;
    simLink.Write(OffsetMessageText, static_cast<std::uint32_t>(std::strlen(text) + 1), text);
    simLink.Write(OffsetMessageControl, 2, &displayControl);
    simLink.Process();
    RecordMessage(text);
}
