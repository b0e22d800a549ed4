// What a flight recording carries, read from any text: its settings sections and runway loads
// either read whole, each load with as many lines as it counts, or are refused with
// "FILE:LINE: what is wrong".
#include <cstdint>
#include <string>

#include "tools/replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RecordedRun run;
    std::string error;
    if (!ReadRecordingText(text, "recording.csv", run, error)) {
        if (error.rfind("recording.csv:", 0) != 0) {
            __builtin_trap();
        }
        return 0;
    }
    bool settings = false;
    for (const auto& [name, lines] : run.sections) {
        settings = settings || (name == "TARV" && lines.size() == 9);
    }
    if (run.complete != settings || (!run.runwayLoads.empty() && !run.complete)) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < run.runwayLoads.size(); ++i) {
        const RecordedRunwayLoad& load = run.runwayLoads[i];
        if ((i > 0 && load.tick <= run.runwayLoads[i - 1].tick) ||
            (!load.fileOpened && !load.lines.empty()) || load.line == 0 ||
            load.line > run.lastLine) {
            __builtin_trap();
        }
    }
    return 0;
}
