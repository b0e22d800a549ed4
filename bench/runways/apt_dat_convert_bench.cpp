// How long tarvik-runway-convert takes on a whole scenery's apt.dat.gz (FlightGear's, about 2.5
// million lines), against the floor of only decompressing the file and counting its lines.
//
//   tarvik-aptdat-bench [APT_DAT_GZ]
//
// The file is APT_DAT_GZ, else $FG_ROOT/Airports/apt.dat.gz, else Debian's FlightGear's. The
// file is the user's (GPL-licensed data, never in the repository): without it the benchmark
// says so and ends with success.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/runways/cpu_time.h"
#include "tools/runway_convert/input_file.h"
#include "tools/runway_convert/runway_convert.h"

namespace {

constexpr int Runs = 5;
constexpr unsigned ChunkBytes = 128 * 1024;  // as the converter reads

std::string AptDatPath(int argc, char** argv) {
    if (argc > 1) {
        return argv[1];
    }
    if (const char* root = std::getenv("FG_ROOT"); root != nullptr && *root != '\0') {
        return std::string(root) + "/Airports/apt.dat.gz";
    }
    return "/usr/share/games/flightgear/Airports/apt.dat.gz";
}

// Decompresses the file and counts its line feeds: the least any reader of it does.
std::size_t CountLines(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    gzbuffer(file, ChunkBytes);
    std::vector<char> chunk(ChunkBytes);
    std::size_t lines = 0;
    int got = 0;
    while ((got = gzread(file, chunk.data(), ChunkBytes)) > 0) {
        const char* const end = chunk.data() + got;
        for (const char* p = chunk.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
            ++lines;
        }
    }
    gzclose(file);
    return lines;
}

// The converter's whole work on the file, as the program does it, with no output file.
bool Convert(const std::string& path, ConvertSummary& summary, std::size_t& bytes) {
    InputFile file;
    if (!file.Open(path)) {
        return false;
    }
    std::istream in(&file);
    std::ostringstream out;
    summary = {};
    ConvertError error;
    if (!ConvertRunways(in, out, {}, summary, error) || !file.Fault().empty()) {
        std::fprintf(stderr, "%s:%ld: %s%s\n", path.c_str(), error.line, error.message.c_str(),
                     file.Fault().c_str());
        return false;
    }
    bytes = out.str().size();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = AptDatPath(argc, argv);
    if (!std::filesystem::is_regular_file(path)) {
        std::printf("skipped: no apt.dat at %s (give its path, or install FlightGear's data)\n",
                    path.c_str());
        return 0;
    }
    std::size_t lines = 0;
    ConvertSummary summary;
    std::size_t bytes = 0;
    if (!Convert(path, summary, bytes)) {  // also warms the file cache
        return 1;
    }
    const double countMs = MedianMs(Runs, [&] { lines = CountLines(path); });
    bool converted = true;
    const double convertMs =
        MedianMs(Runs, [&] { converted = Convert(path, summary, bytes) && converted; });
    if (!converted) {
        return 1;
    }
    std::printf("%s: apt.dat version %d, %zu lines, %zu airports, %zu runway ends (%zu bytes)\n",
                path.c_str(), summary.aptDatVersion, lines, summary.airports, summary.endsWritten,
                bytes);
    std::printf(
        "  median of %d runs (processor time): convert %.0f ms, decompress and count lines "
        "%.0f ms, ratio %.2f\n",
        Runs, convertMs, countMs, convertMs / countMs);
    return 0;
}
