// How long a runway load takes, against the floor of reading the file's bytes and counting its
// lines, on two files with the aircraft at Atlanta:
//   - the world runway file of the Windows zip (every runway end of the OurAirports table, made
//     by the build from data/);
//   - that file filled up with made-up ends spread over the world to 90,000 lines, the size of a
//     large scenery's file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "bench/runways/cpu_time.h"
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_list.h"
#include "runways/runway_loader.h"
#include "simlink/aircraft_sample.h"

namespace {

constexpr std::size_t WorldLines = 90000;
constexpr int Runs = 51;

std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The world runway file the build made.
std::string WorldRunwayFile() {
    std::ifstream in(TARVIK_WORLD_RUNWAYS, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Made-up runway ends over the inhabited latitudes, in the converter's layout.
void AddMadeUpEnds(std::string& file, std::size_t lines) {
    unsigned seed = 2024;
    auto next = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * (seed >> 8) / double(1u << 24);
    };
    char line[160];
    for (std::size_t i = 0; i < lines; ++i) {
        const int number = 1 + static_cast<int>(next(0, 36));
        std::snprintf(line, sizeof line, "X%05zu,%d,%.6f,%.6f,%d,%.1f,%d,ASP,%d,0,0,0,0\n", i,
                      number * 10 + static_cast<int>(next(0, 4)), next(-55, 70), next(-180, 180),
                      static_cast<int>(next(0, 8000)), number * 10.0, 2000 + int(next(0, 10000)),
                      50 + int(next(0, 150)));
        file += line;
    }
}

// Reads the file's bytes as the loader does and counts its line feeds.
std::size_t CountFileLines(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    static char chunk[64 * 1024];
    std::size_t lines = 0;
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        for (const char* p = chunk;
             (p = static_cast<const char*>(std::memchr(p, '\n', chunk + got - p))) != nullptr;
             ++p) {
            ++lines;
        }
    }
    std::fclose(file);
    return lines;
}

struct Timing {
    std::size_t lines = 0;
    std::size_t loaded = 0;
    double loadMs = 0.0;
    double countMs = 0.0;
};

// Loads `file` as the program's "r4.csv" near the aircraft, again and again, and counts its lines.
Timing TimeLoad(const std::filesystem::path& folder, const std::string& file) {
    const std::string path = (folder / "r4.csv").string();
    std::ofstream(path, std::ios::binary) << file;
    Timing timing;
    LoadNearbyRunways(EnsureMonitorState());  // warm the file cache
    timing.loadMs = MedianMs(Runs, [] { LoadNearbyRunways(EnsureMonitorState()); });
    timing.loaded = RunwayList.size();
    timing.countMs = MedianMs(Runs, [&] { timing.lines = CountFileLines(path.c_str()); });
    return timing;
}

void Print(const char* what, const std::string& file, const Timing& timing) {
    std::printf("%s: %zu lines, %zu bytes, %zu runway ends loaded near Atlanta\n", what,
                timing.lines, file.size(), timing.loaded);
    std::printf(
        "  median of %d runs (processor time): load %.3f ms, line count %.3f ms, ratio %.2f\n",
        Runs, timing.loadMs, timing.countMs, timing.loadMs / timing.countMs);
}

}  // namespace

int main() {
    const std::string world = WorldRunwayFile();
    const std::size_t worldLines = CountLines(world);
    if (worldLines == 0) {
        std::fprintf(stderr, "no world runway file at %s: build the target tarvik-world-runways\n",
                     TARVIK_WORLD_RUNWAYS);
        return 1;
    }
    std::string large = world;
    if (worldLines < WorldLines) {
        AddMadeUpEnds(large, WorldLines - worldLines);
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tarvik-runway-bench";
    std::filesystem::create_directories(folder);
    ResetProgramState();
    ResetVirtualPlatform();
    virtualPlatform.executablePath = NarrowToWide((folder / "tarvik").string());
    InitProgramDir();
    aircraftState.latitude = 33.6367;  // Atlanta
    aircraftState.longitude = -84.4281;

    Print("world runway file", world, TimeLoad(folder, world));
    Print("filled up with made-up ends", large, TimeLoad(folder, large));

    ResetProgramState();
    std::filesystem::remove_all(folder);
    return 0;
}
