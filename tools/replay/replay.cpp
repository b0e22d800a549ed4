#include "tools/replay/replay.h"

#include <fstream>
#include <memory>
#include <string_view>

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "callouts/whole_phrases.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/platform.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/flight_recorder.h"
#include "standin/aircraft_values.h"
#include "standin/sim_standin.h"

namespace {

const char* PhaseName(int phase) {
    static const char* const names[] = {"PhaseStartup", "PhaseGround", "PhaseAirborne",
                                        "PhaseApproach", "PhaseFinal"};
    return phase >= 0 && phase < 5 ? names[phase] : "PhaseUnknown";
}

struct Output {
    std::FILE* out;
    std::FILE* err;
    const ReplayOptions& options;
    int phase = PhaseStartup;

    // A change of phase is written before the next event and at the end of each tick, which puts
    // it exactly where it happened: the tick's runway load (and its status line) comes before
    // the change, the tick's callout after it.
    void NotePhase() {
        if (!monitorState || monitorState->phase == phase) {
            return;
        }
        phase = monitorState->phase;
        if (options.trace && out != nullptr) {
            std::fprintf(out, "%u phase %s\n", tickCount, PhaseName(phase));
        }
    }

    // `traced`: written only with the trace.
    void Event(const char* kind, const std::string& text, bool traced = false) {
        if (virtualPlatform.quitRequested) {
            return;  // the program is ending: nothing after that is part of the flight
        }
        NotePhase();
        if (out != nullptr && (options.trace || !traced)) {
            std::fprintf(out, "%u %s %s\n", tickCount, kind, text.c_str());
        }
        if (options.onEvent) {
            options.onEvent(tickCount, kind, text);
        }
    }
};

}  // namespace

int RunReplay(const std::vector<FlightRow>& flight, const ReplayOptions& options, std::FILE* out,
              std::FILE* err) {
    ResetProgramState();
    ResetVirtualPlatform();
    ResetLoopback();
    flightRecordingAllowed = false;  // flying a flight again records no new one

    Output output{out, err, options};
    std::string dir = options.dir;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    virtualPlatform.executablePath = NarrowToWide(dir + "/tarvik-replay");
    virtualPlatform.onStatusText = [&output](const std::wstring& text) {
        output.Event("status", WideToNarrow(text));
    };
    virtualPlatform.onMessageBox = [&output](const std::wstring& text) {
        std::fprintf(output.err, "%s\n", WideToNarrow(text).c_str());
    };
    if (options.recordedCallouts) {
        std::vector<std::wstring>& section = virtualPlatform.iniSections[L"Callouts"];
        for (const std::string& line : *options.recordedCallouts) {
            section.push_back(NarrowToWide(line));
        }
    }
    if (options.recordedAircraft) {
        virtualPlatform.iniSectionNames.emplace();
        for (const RecordedAircraftSection& section : *options.recordedAircraft) {
            const std::wstring name = NarrowToWide("Aircraft " + section.name);
            virtualPlatform.iniSectionNames->push_back(name);
            std::vector<std::wstring>& lines = virtualPlatform.iniSections[name];
            for (const std::string& line : section.lines) {
                lines.push_back(NarrowToWide(line));
            }
        }
    }
    onCalloutTurnedOff = [&output](CalloutId id) {
        output.Event("callout-off", std::to_string(id) + " " + CalloutNames[id], true);
    };
    onPhraseNote = [&output](PhraseNote note, std::uint32_t ticks, const Phrase& phrase) {
        output.Event(note == PhraseNote::Waited ? "phrase-wait" : "phrase-drop",
                     std::to_string(ticks) + " " + PhraseText(phrase), true);
    };

    const auto standIn = std::make_unique<SimStandIn>();
    InitStandIn(*standIn);
    standIn->onEvent = [&output](const SimEvent& event) {
        switch (event.kind) {
            case SimEvent::Kind::Sound:
                output.Event("callout", std::to_string(event.id) + " " + SoundName(event.text));
                break;
            case SimEvent::Kind::Message:
                output.Event("message", event.text);
                break;
            case SimEvent::Kind::Error:
                std::fprintf(output.err, "%u stand-in: %s\n", tickCount, event.text.c_str());
                break;
        }
    };
    loopback.standIn = standIn.get();

    // The stand-in takes on the row that holds at each tick before the tick runs.
    std::size_t row = 0;
    SetAircraft(*standIn, flight[row].aircraft);
    ServeFlightTitle(*standIn, options.titles, 0);
    const std::uintptr_t timer = StartMonitor();
    int status = 0;
    for (std::uint64_t tick = 1; tick <= options.until; ++tick) {
        const std::size_t before = row;
        while (row + 1 < flight.size() && flight[row + 1].tick <= tick) {
            ++row;
        }
        if (row != before) {
            SetAircraft(*standIn, flight[row].aircraft);
        }
        ServeFlightTitle(*standIn, options.titles, static_cast<std::uint32_t>(tick));
        FireVirtualTimer();
        if (virtualPlatform.quitRequested) {
            status = virtualPlatform.quitStatus;
            break;
        }
        output.NotePhase();
        if (options.onTick) {
            options.onTick(tickCount, flight[row], output.phase);
        }
    }
    StopMonitor(timer);
    loopback.standIn = nullptr;
    onCalloutTurnedOff = nullptr;  // they write to this run's output
    onPhraseNote = nullptr;
    if (out != nullptr) {
        std::fflush(out);
    }
    return status;
}

std::optional<std::vector<std::string>> ReadRecordedCallouts(const std::string& path) {
    constexpr std::string_view Mark = "# [Callouts] ";
    std::optional<std::vector<std::string>> lines;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.compare(0, Mark.size(), Mark) == 0) {
            if (!lines) {
                lines.emplace();
            }
            lines->push_back(line.substr(Mark.size()));
        }
    }
    return lines;
}

std::optional<std::vector<RecordedAircraftSection>> ReadRecordedAircraft(const std::string& path) {
    constexpr std::string_view Mark = "# [Aircraft ";
    constexpr std::string_view SettingsMark = "# [TARV] ";
    std::optional<std::vector<RecordedAircraftSection>> sections;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t close = line.find(']');
        if (line.starts_with(SettingsMark) && !sections) {
            sections.emplace();
        }
        if (!line.starts_with(Mark) || close == std::string::npos) {
            continue;
        }
        if (!sections) {
            sections.emplace();
        }
        const std::string name = line.substr(Mark.size(), close - Mark.size());
        if (sections->empty() || sections->back().name != name) {
            sections->push_back({name, {}});
        }
        if (close + 2 <= line.size()) {
            sections->back().lines.push_back(line.substr(close + 2));
        }
    }
    return sections;
}
