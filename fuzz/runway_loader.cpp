// The runway loader on any file contents and any aircraft position, run as the program runs it:
// "r4.csv" in the program folder of the offline platform, then the aircraft's offsets from every
// runway end loaded.
//
// Input: the aircraft's latitude and longitude (8 bytes each, any double), one byte that places
// the file's text behind filler lines near the end of the loader's first 64 KiB read (values
// from 0xF0 on, up to 3840 bytes before it; below 0xF0 no filler), then the file's text.
#include "runways/runway_loader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_geometry.h"
#include "runways/runway_list.h"
#include "simlink/aircraft_sample.h"

namespace {

constexpr std::size_t HeaderBytes = 17;
constexpr std::size_t ReadChunk = 64 * 1024;

std::string folder;

// In memory where there is a memory file system: the file is written anew for every input.
void MakeProgramFolder() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path path = base / ("tarvik-fuzz-loader-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    folder = path.string() + "/";
    std::atexit([] { std::filesystem::remove_all(folder); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) {
        return 0;
    }
    if (folder.empty()) {
        MakeProgramFolder();
    }
    double latitude;
    double longitude;
    std::memcpy(&latitude, data, 8);
    std::memcpy(&longitude, data + 8, 8);
    const std::uint8_t place = data[16];

    std::FILE* file = std::fopen((folder + "r4.csv").c_str(), "wb");
    if (place >= 0xF0) {
        // Lines of 64 bytes up to a few KiB before the end of the first read.
        const std::size_t filler = ReadChunk - std::size_t{place - 0xF0u} * 256;
        std::string lines(filler, '#');
        for (std::size_t i = 63; i < filler; i += 64) {
            lines[i] = '\n';
        }
        std::fwrite(lines.data(), 1, lines.size(), file);
    }
    std::fwrite(data + HeaderBytes, 1, size - HeaderBytes, file);
    std::fclose(file);

    ResetProgramState();
    ResetVirtualPlatform();
    virtualPlatform.executablePath = NarrowToWide(folder + "tarvik");
    InitProgramDir();
    aircraftState.latitude = latitude;
    aircraftState.longitude = longitude;
    MonitorState& state = EnsureMonitorState();
    LoadNearbyRunways(state);
    if (virtualPlatform.statusTexts.size() != 1 || !virtualPlatform.messageBoxes.empty()) {
        __builtin_trap();  // the file was there: one status line, no question
    }
    for (const RunwayRecord& runway : RunwayList) {
        std::int32_t crossTrackFt = 0;
        std::int32_t alongTrackFt = 0;
        RunwayOffsets(runway, state, crossTrackFt, alongTrackFt);
        if (crossTrackFt < 0) {
            __builtin_trap();
        }
    }
    return 0;
}
