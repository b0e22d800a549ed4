// Collecting the debrief: the replay's events and ticks, and the runway ends near the track.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "advisory/advisory_state.h"
#include "base/settings.h"
#include "runways/runway_loader.h"
#include "tools/debrief/debrief.h"

namespace {

// How far around the track the runway file is read, in degrees.
constexpr double RunwayMarginDegrees = 0.2;

// The runway ends of the runway file's lines that lie near the track, with the columns the page
// needs, read with the program's own number readers.
class RunwayLines {
  public:
    // The track must be whole before this runs, for points added later do not widen the box. The
    // bounds start inside out, so the first point sets all four; with no points they stay so and
    // Add keeps nothing, as no latitude is both at least 89.8 and at most -89.8.
    explicit RunwayLines(DebriefFlight& flight) : flight_(flight) {
        for (const TrackPoint& point : flight.track) {
            south_ = std::min(south_, point.latitude);
            north_ = std::max(north_, point.latitude);
            west_ = std::min(west_, point.longitude);
            east_ = std::max(east_, point.longitude);
        }
    }

    // Splits at every comma and keeps empty columns: "a,,b" gives three. Thirteen are needed
    // because columns[12] is read below; a shorter line is dropped. The carriage return that a
    // file read in binary mode still carries is left out of the last column.
    void Add(const std::string& line) {
        std::vector<std::string> columns(1);
        for (const char c : line) {
            if (c == ',') {
                columns.emplace_back();
            } else if (c != '\r') {
                columns.back() += c;
            }
        }
        if (columns.size() < 13) {
            return;
        }
        MappedRunway runway;
        runway.airport = columns[0];
        RunwayRecord& end = runway.end;
        end.latitude = ReadReal(columns[2].c_str());
        end.longitude = ReadReal(columns[3].c_str());
        // Written as a negated test so that a coordinate that is not a number fails it and drops
        // the line. A track between latitudes 47.0 and 47.5 keeps ends from 46.8 to 47.7.
        if (!(end.latitude >= south_ - RunwayMarginDegrees &&
              end.latitude <= north_ + RunwayMarginDegrees &&
              end.longitude >= west_ - RunwayMarginDegrees &&
              end.longitude <= east_ + RunwayMarginDegrees)) {
            return;
        }
        DecodeRunwayId(columns[1].c_str(), end);
        end.heading = ReadReal(columns[5].c_str()) + ReadReal(columns[9].c_str());
        end.length = ReadInteger(columns[6].c_str());
        end.halfWidth = ReadInteger(columns[8].c_str()) / 2;
        end.thresholdOffset = ReadInteger(columns[12].c_str());
        // The heading is a sum of two columns, so one check here catches either being infinite or
        // not a number.
        if (std::isfinite(end.heading)) {
            flight_.runways.push_back(runway);
        }
    }

  private:
    DebriefFlight& flight_;
    double south_ = 90.0;
    double north_ = -90.0;
    double west_ = 180.0;
    double east_ = -180.0;
};

// The runways of a complete recording: the lines its loads kept, each line once.
void ReadRecordedRunways(const RecordedRun& recorded, DebriefFlight& flight) {
    RunwayLines runways(flight);
    std::set<std::string> seen;
    for (const RecordedRunwayLoad& load : recorded.runwayLoads) {
        for (const std::string& line : load.lines) {
            // Several loads may hold the same line; insert reports true for the first copy alone,
            // comparing the whole text.
            if (seen.insert(line).second) {
                runways.Add(line);
            }
        }
    }
}

void ReadRunwayFile(const std::string& path, DebriefFlight& flight) {
    RunwayLines runways(flight);
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        runways.Add(line);
    }
}

}  // namespace

int CollectFlight(const std::vector<FlightRow>& flight, ReplayOptions options,
                  DebriefFlight& result, std::FILE* err) {
    // A callout's text is its number, a space and its name: "12 Hold" gives id 12, as atoi stops
    // at the space, and the name "Hold". Without a space the name is empty.
    options.onEvent = [&result](std::uint32_t tick, const std::string& kind,
                                const std::string& text) {
        if (kind == "callout" || kind == "callout-off") {
            const std::size_t space = text.find(' ');
            (kind == "callout" ? result.callouts : result.turnedOff)
                .push_back({tick, std::atoi(text.c_str()),
                            space == std::string::npos ? std::string() : text.substr(space + 1)});
        } else if (kind == "message") {
            result.messages.push_back({tick, text});
        }
    };
    int previousPhase = PhaseStartup;
    options.onTick = [&](std::uint32_t tick, const FlightRow& row, int phase) {
        const AircraftValues& aircraft = row.aircraft;
        result.track.push_back({tick, aircraft.latitude, aircraft.longitude, aircraft.heading,
                                aircraft.groundSpeed, aircraft.radioAltitude, aircraft.onGround,
                                phase});
        // Only the tick that enters final counts, so a second approach adds a second choice. The
        // runway is copied, since currentRunway may point elsewhere later.
        if (phase == PhaseFinal && previousPhase != PhaseFinal &&
            advisoryState.currentRunway != nullptr) {
            result.choices.push_back({tick, *advisoryState.currentRunway});
        }
        previousPhase = phase;
        if (monitorState) {
            result.maxTouchdownDistance = monitorState->settings.MaxTouchdownDistance;
        }
    };
    const int status = RunReplay(flight, options, nullptr, err);
    // The runways come after the replay because RunwayLines takes its box from the finished track.
    if (status == 0 && options.recorded.complete) {
        ReadRecordedRunways(options.recorded, result);
    } else if (status == 0) {
        std::string folder = options.folders ? options.folders->runways : options.dir;
        // An empty folder gets no separator: "/r4.csv" would be looked for at the root instead of
        // in the current folder.
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
            folder += '/';
        }
        ReadRunwayFile(folder + "r4.csv", result);
    }
    return status;
}
