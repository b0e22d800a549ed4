// How long a runway load takes on a world-size runway file, against the floor of reading the
// file's bytes and counting its lines.
//
// The file holds every runway end of the shared OurAirports table (through the converter) and is
// filled up with made-up ends spread over the world to 90,000 lines, the size of a world file;
// without the shared table it is made up entirely. The aircraft is at Atlanta.
#include <algorithm>
#include <chrono>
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
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_list.h"
#include "runways/runway_loader.h"
#include "simlink/aircraft_sample.h"
#include "tools/runway_convert/runway_convert.h"

namespace {

constexpr std::size_t WorldLines = 90000;
constexpr int Runs = 51;

std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The runway ends of the shared table, or nothing when it is absent.
std::string RealRunwayEnds() {
    std::ifstream in(TARVIK_SHARED_DATA "/ourairports-runways.csv", std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream out;
    ConvertSummary summary;
    ConvertError error;
    if (!ConvertRunways(in, out, {}, summary, error)) {
        std::fprintf(stderr, "shared table, line %ld: %s\n", error.line, error.message.c_str());
        return {};
    }
    return out.str();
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

template <typename Work>
double MedianMs(Work work) {
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    std::string file = RealRunwayEnds();
    const std::size_t realLines = CountLines(file);
    if (realLines < WorldLines) {
        AddMadeUpEnds(file, WorldLines - realLines);
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tarvik-runway-bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "r4.csv").string();
    std::ofstream(path, std::ios::binary) << file;

    ResetProgramState();
    ResetVirtualPlatform();
    virtualPlatform.executablePath = NarrowToWide((folder / "tarvik").string());
    InitProgramDir();
    aircraftState.latitude = 33.6367;  // Atlanta
    aircraftState.longitude = -84.4281;

    std::size_t counted = 0;
    LoadNearbyRunways(EnsureMonitorState());  // warm the file cache
    const double loadMs = MedianMs([] { LoadNearbyRunways(EnsureMonitorState()); });
    const double countMs = MedianMs([&] { counted = CountFileLines(path.c_str()); });

    std::printf("runway file: %zu lines (%zu real runway ends, %zu made up), %zu bytes\n", counted,
                realLines, counted - realLines, file.size());
    std::printf("runway ends loaded near Atlanta: %zu\n", RunwayList.size());
    std::printf("median of %d runs: load %.3f ms, line count %.3f ms, ratio %.2f\n", Runs, loadMs,
                countMs, loadMs / countMs);

    ResetProgramState();
    std::filesystem::remove_all(folder);
    return 0;
}
