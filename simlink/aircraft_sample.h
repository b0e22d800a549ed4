// The aircraft state sampled from the simulator, and the program's outputs to it (sounds and
// on-screen text).
#pragma once

#include <cstdint>
#include <string>

struct AircraftState {
    double latitude = 0.0;           // degrees, north positive
    double longitude = 0.0;          // degrees, east positive
    std::int32_t heading = 0;        // true heading, whole degrees 0..359
    std::int32_t groundSpeed = 0;    // whole knots
    std::int32_t radioAltitude = 0;  // whole feet above ground
    bool onGround = false;
};

// The latest sample; written only by SampleAircraftState, all fields together or none.
extern AircraftState aircraftState;

// True once the link has been opened; cleared when the main window is destroyed and when the
// simulator is lost (see SampleAircraftState).
extern bool linkConnected;

// A connected link is given up after this many samples in a row have failed while the
// simulator's window is still there: each failed sample has already ridden out up to 18.9 s of
// retries, so the simulator has not answered for about a minute.
constexpr unsigned LinkLostAfterFailedSamples = 3;

// Samples failed in a row on the connected link; 0 after every sample that succeeds.
extern unsigned failedSamplesInARow;

// Simulator offsets the program reads and writes.
enum : std::uint32_t {
    OffsetGroundSpeed = 0x02B4,
    OffsetVerticalSpeed = 0x030C,
    OffsetOnGround = 0x0366,
    OffsetLatitudeLow = 0x0560,
    OffsetLatitudeHigh = 0x0564,
    OffsetLongitudeLow = 0x0568,
    OffsetLongitudeHigh = 0x056C,
    OffsetHeading = 0x0580,
    OffsetFlaps = 0x0BDC,
    OffsetRadioAltitude = 0x31E4,
    OffsetMessageControl = 0x32FA,
    OffsetFsuipcVersion = 0x3304,
    OffsetSimVersion = 0x3308,
    OffsetClientVersion = 0x330A,
    OffsetMessageText = 0x3380,
    OffsetSoundTrigger = 0x4200,
    OffsetSoundId = 0x4204,
    OffsetSoundPath = 0x4208,
    OffsetAircraftTitle = 0x3D00,
};

// The loaded aircraft's title at OffsetAircraftTitle: text ended by a zero within these bytes (all
// of them text when there is none).
constexpr std::uint32_t AircraftTitleSize = 256;

// Connects the link when needed, then reads the aircraft's offsets in one exchange into
// aircraftState; a failed exchange leaves aircraftState as it was. When the simulator is lost
// (after a failed exchange its window has gone, or LinkLostAfterFailedSamples samples in a row
// failed) the link is closed, linkConnected cleared and the status line shows "Waiting for
// connection with FS..." again: the next samples connect anew.
void SampleAircraftState();

// Reads the aircraft's title in one exchange: the text up to its zero, control characters made
// '?'; empty when the exchange fails.
std::string ReadAircraftTitle();

// Only when Tarvik.ini has aircraft sections (nothing is asked of the simulator otherwise): reads
// the title and applies the settings of its section (ApplyAircraftTitle), and tells the flight
// recorder of a new title. True when what applies is to be told: at every call with
// `atConnection` (the link has just connected), otherwise when the title changed.
bool FollowAircraftTitle(bool atConnection);

// Tells what applies: the status line "Connected with FS! <title>: settings of [...]", also on
// standard error. Returns the text.
std::wstring TellAircraftSettings();

// The vertical speed at touchdown in feet per minute, negative descending; 0 when it could not
// be read.
std::int32_t ReadTouchdownVerticalSpeed();

// Asks the simulator side to play the sound file at `path` for callout `id`.
void PlayCallout(const char* path, std::int32_t id);

// Shows a line of text in the simulator window.
void ShowSimMessage(const char* text);
