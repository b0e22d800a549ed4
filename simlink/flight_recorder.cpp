#include "simlink/flight_recorder.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/program.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "simlink/aircraft_sample.h"

bool flightRecordingAllowed = true;

namespace {

// tarvik-replay's flight-file header with the raw columns (standin/flight_file.h reads it).
constexpr const char* RecordHeader =
    "tick,lat,lon,heading,gs,ra,on_ground,flaps,vs,lat_raw,lon_raw,vs_raw\n";
constexpr const char* FlightsFolder = "Flights";

struct Row {
    std::uint32_t tick = 0;
    AircraftState state;
    std::int64_t latitudeRaw = 0;
    std::int64_t longitudeRaw = 0;
    std::int32_t flaps = 0;
    std::int32_t verticalSpeedRaw = 0;
    std::int32_t verticalSpeed = 0;  // feet per minute, from verticalSpeedRaw
};

struct Recorder {
    std::FILE* file = nullptr;  // null: nothing is being recorded
    std::string name;           // "Flights/<start time>.csv", as the user is told it
    Row read;                   // the flaps and vertical speed read last
    Row row;                    // the latest sample's row
    bool rowHeld = false;       // `row` is not written yet: its tick may still read flaps or vs
    bool anyRow = false;
    std::string comments;  // comment lines after the held row
    // The file is opened at the first sample (a flight that starts when the simulator comes
    // back); its rows begin with the start values from the tick it was asked for.
    bool openAtFirstSample = false;
    std::uint32_t startTick = 0;
    std::vector<std::string> calloutLines;  // for the header
};

Recorder recorder;

// Ends recording for this run and tells the user, once.
void Stop() {
    if (recorder.file != nullptr) {
        std::fclose(recorder.file);
        recorder.file = nullptr;
    }
    char status[TextBufferSize];
    FormatText(status, "Flight recording stopped: cannot write %s", recorder.name.c_str());
    SetStatusText(NarrowToWide(status));
}

// Writes `text` and hands it to the system; false (recording stopped) when that fails.
bool Write(const std::string& text) {
    if (recorder.file == nullptr) {
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), recorder.file) != text.size() ||
        std::fflush(recorder.file) != 0) {
        Stop();
        return false;
    }
    return true;
}

// Writes the held row and the comment lines after it.
void WriteHeld() {
    std::string text;
    if (recorder.rowHeld) {
        const Row& row = recorder.row;
        char line[256];
        std::snprintf(line, sizeof line,
                      "%" PRIu32 ",%.10f,%.10f,%" PRId32 ",%" PRId32 ",%" PRId32 ",%d,%" PRId32
                      ",%" PRId32 ",%" PRId64 ",%" PRId64 ",%" PRId32 "\n",
                      row.tick, row.state.latitude, row.state.longitude, row.state.heading,
                      row.state.groundSpeed, row.state.radioAltitude, row.state.onGround ? 1 : 0,
                      row.flaps, row.verticalSpeed, row.latitudeRaw, row.longitudeRaw,
                      row.verticalSpeedRaw);
        text = line;
        recorder.rowHeld = false;
    }
    text += recorder.comments;
    recorder.comments.clear();
    if (!text.empty()) {
        Write(text);
    }
}

// A row for a sample on `tick`, with the flaps and vertical speed read last (that tick may read
// them again).
void HoldRow(std::uint32_t tick, const AircraftState& state, std::int64_t latitudeRaw,
             std::int64_t longitudeRaw) {
    WriteHeld();
    if (recorder.file == nullptr) {
        return;
    }
    Row& row = recorder.row;
    row = recorder.read;
    row.tick = tick;
    row.state = state;
    row.latitudeRaw = latitudeRaw;
    row.longitudeRaw = longitudeRaw;
    recorder.rowHeld = true;
    recorder.anyRow = true;
}

// The row of this tick's sample, which takes what this tick reads; null when there is none.
Row* RowOfThisTick() {
    return recorder.rowHeld && recorder.row.tick == tickCount ? &recorder.row : nullptr;
}

// Callers check that a recording is open.
void Comment(const char* kind, const std::string& text) {
    recorder.comments += "# " + std::to_string(tickCount) + " " + kind + " " + text + "\n";
}

// Before the first sample the aircraft state is the program's start state: a row says so, and a
// replay serves it from its first tick on.
void HoldStartValues(std::uint32_t tick, const AircraftState& state) {
    if (Write("# no simulator yet: the program's start values, not a position\n")) {
        HoldRow(tick, state, 0, 0);
    }
}

// Opens a new file named by the time now and writes its header.
void OpenFile() {
    const LocalTime now = CurrentLocalTime();
    char started[32];
    std::snprintf(started, sizeof started, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    char stem[32];  // the start time as a file name
    std::snprintf(stem, sizeof stem, "%04d-%02d-%02d_%02d-%02d-%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    recorder.name = FlightsFolder;
    const char* folder = BuildPath(fileFolders.recordings.c_str(), FlightsFolder, "");
    if (folder == nullptr || !MakeFolder(NarrowToWide(folder))) {
        Stop();
        return;
    }
    // Two runs started within the same second get names of their own: no file is replaced.
    for (int copy = 1; copy <= 9 && recorder.file == nullptr; ++copy) {
        char name[64];
        std::snprintf(name, sizeof name, copy == 1 ? "%s%c%s.csv" : "%s%c%s-%d.csv", FlightsFolder,
                      PathSeparator(), stem, copy);
        recorder.name = name;
        const char* path = BuildPath(fileFolders.recordings.c_str(), recorder.name.c_str(), "");
        if (path == nullptr) {
            break;
        }
        recorder.file = CreateNewFile(NarrowToWide(path));
    }
    if (recorder.file == nullptr) {
        Stop();
        return;
    }
    char header[512];
    std::snprintf(
        header, sizeof header,
        "# Tarvik flight recording, started %s\n"
        "# It carries its settings and runways: replay it anywhere with\n"
        "#     tarvik-replay THIS-FILE\n"
        "# Rows: each sample the program took, with the flaps and vertical speed it read.\n"
        "# Comments: each callout requested and each message shown, and the runway file's\n"
        "# lines that each runway load kept, by tick.\n",
        started);
    std::string text = header;
    const auto values = AdvisoryValues(aircraftSettings.fromTarv);  // [TARV] as read
    for (std::size_t key = 0; key < AdvisoryKeyCount; ++key) {
        text +=
            std::string("# [TARV] ") + AdvisoryKeys[key] + "=" + std::to_string(values[key]) + "\n";
    }
    for (const std::string& line : recorder.calloutLines) {
        text += "# [Callouts] " + line + "\n";
    }
    for (const AircraftSection& section : aircraftSettings.sections) {
        const std::string mark = "# [Aircraft " + section.name + "]";
        text += section.lines.empty() ? mark + "\n" : "";
        for (const std::string& line : section.lines) {
            text += mark + " " + line + "\n";
        }
    }
    if (aircraftSettings.titleRead) {
        text += "# aircraft " + aircraftSettings.title + "\n";
    }
    Write(text + RecordHeader);
}

}  // namespace

void StartFlightRecorder(const std::vector<std::string>& calloutLines) {
    if (!flightRecordingAllowed || recorder.file != nullptr) {
        return;
    }
    recorder = Recorder{};
    recorder.calloutLines = calloutLines;
    OpenFile();
}

void StartFlightRecorderAtFirstSample(const std::vector<std::string>& calloutLines) {
    if (!flightRecordingAllowed || recorder.file != nullptr) {
        return;
    }
    recorder = Recorder{};
    recorder.calloutLines = calloutLines;
    recorder.openAtFirstSample = true;
    recorder.startTick = tickCount;
}

void StopFlightRecorder() {
    recorder.openAtFirstSample = false;
    if (recorder.file == nullptr) {
        return;
    }
    WriteHeld();
    if (recorder.file == nullptr) {
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "# recording ended at tick %" PRIu32 "\n", tickCount);
    if (Write(line)) {
        std::fclose(recorder.file);
        recorder.file = nullptr;
    }
}

void RecordSample(std::int64_t latitudeRaw, std::int64_t longitudeRaw) {
    if (recorder.openAtFirstSample) {
        recorder.openAtFirstSample = false;
        OpenFile();
        HoldStartValues(recorder.startTick, AircraftState{});
    }
    if (recorder.file != nullptr) {
        HoldRow(tickCount, aircraftState, latitudeRaw, longitudeRaw);
    }
}

void RecordFailedSample() {
    // A failed sample keeps the aircraft state, as a replay that serves the last row again does.
    if (recorder.file != nullptr && !recorder.anyRow) {
        HoldStartValues(tickCount, aircraftState);
    }
}

void RecordFlaps(std::int32_t position) {
    recorder.read.flaps = position;
    if (Row* row = RowOfThisTick()) {
        row->flaps = position;
    }
}

void RecordVerticalSpeed(std::int32_t raw, std::int32_t feetPerMinute) {
    recorder.read.verticalSpeedRaw = raw;
    recorder.read.verticalSpeed = feetPerMinute;
    if (Row* row = RowOfThisTick()) {
        row->verticalSpeedRaw = raw;
        row->verticalSpeed = feetPerMinute;
    }
}

void RecordCallout(std::int32_t id, const char* path) {
    if (recorder.file == nullptr) {
        return;
    }
    // The callout's name as the simulator side takes it: the file name without ".wav".
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    std::string text = name;
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".wav") == 0) {
        text.resize(text.size() - 4);
    }
    Comment("callout", std::to_string(id) + " " + text);
}

void RecordAircraftTitle(const std::string& title) {
    if (recorder.file != nullptr) {
        Comment("aircraft", title);
    }
}

void RecordMessage(const char* text) {
    if (recorder.file == nullptr) {
        return;
    }
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';  // one comment line
        }
    }
    Comment("message", line);
}

bool RecordingFlight() {
    return recorder.file != nullptr;
}

void RecordRunwayLoad(const std::vector<std::string>& keptLines) {
    if (recorder.file == nullptr) {
        return;
    }
    Comment("runways", std::to_string(keptLines.size()));
    for (const std::string& line : keptLines) {
        Comment("runway", line);
    }
}

void RecordNoRunwayFile() {
    if (recorder.file != nullptr) {
        Comment("runways", "none");
    }
}
