#include "tools/replay/replay.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>

#if !defined(_WIN32)
#include "platform/linux/installed_folders.h"
#endif

#include "advisory/advisory_state.h"
#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callouts.h"
#include "callouts/whole_phrases.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/platform.h"
#include "platform/virtual/virtual_platform.h"
#include "runways/runway_list.h"
#include "simlink/flight_recorder.h"
#include "standin/aircraft_values.h"
#include "standin/sim_standin.h"

namespace {

// The phase is the index into the table, so the names must stay in the order of the phase
// constants, and the 5 in the test must follow the table's length.
const char* PhaseName(int phase) {
    static const char* const names[] = {"PhaseStartup", "PhaseGround", "PhaseAirborne",
                                        "PhaseApproach", "PhaseFinal"};
    return phase >= 0 && phase < 5 ? names[phase] : "PhaseUnknown";
}

// Shared by reference with the hooks RunReplay installs. `out` may be null, which drops the
// written lines but not the calls to options.onEvent; `err` must be a stream.
struct Output {
    std::FILE* out;
    std::FILE* err;
    const ReplayOptions& options;
    // The phase last noted. Beginning with PhaseStartup means that a monitor still in that phase
    // writes no change.
    int phase = PhaseStartup;

    // A change of phase is written before the next event and at the end of each tick, which puts
    // it exactly where it happened: the tick's runway load (and its status line) comes before
    // the change, the tick's callout after it.
    void NotePhase() {
        if (!monitorState || monitorState->phase == phase) {
            return;
        }
        // Kept up to date without the trace too, because RunReplay hands it to options.onTick.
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
        // Gets the traced events as well, whatever options.trace says, so a listener sees more
        // than a plain output shows.
        if (options.onEvent) {
            options.onEvent(tickCount, kind, text);
        }
    }
};

// Serves a complete recording's runway loads to the loader, one per load in their order, and
// checks that the flight loads where and what the recording says.
struct RunwayLoads {
    const RecordedRun& recorded;
    std::FILE* err;
    // Index of the first load not served yet; it only moves forward.
    std::size_t next = 0;
    // Points into recorded.runwayLoads, so that vector must not change during the run.
    const RecordedRunwayLoad* served = nullptr;  // the one served in the tick that runs

    // Only reports. Ending the run is left to the caller: Next asks the program to quit, Check
    // returns false.
    void Fail(unsigned line, const std::string& what) {
        std::fprintf(err, "%s:%u: %s: the recording is damaged\n", recorded.name.c_str(), line,
                     what.c_str());
    }

    // The line of the next load not served yet, else the file's last.
    unsigned NextLine() const {
        const auto& all = recorded.runwayLoads;
        return next < all.size() ? all[next].line : recorded.lastLine;
    }

    // Called through recordedRunwayLoad when the program loads runways. The tick must match
    // exactly: with the next load recorded at tick 40, a load at tick 35 is reported, quits with
    // status 2 and gets null. A second load within one tick fails likewise, as the reader accepts
    // only rising ticks.
    const RecordedRunwayLoad* Next() {
        const auto& all = recorded.runwayLoads;
        if (next < all.size() && all[next].tick == tickCount) {
            served = &all[next++];
            return served;
        }
        Fail(NextLine(), "the flight loads runways at tick " + std::to_string(tickCount) +
                             (next < all.size()
                                  ? ", the recording next at tick " + std::to_string(all[next].tick)
                                  : ", the recording keeps no more runway loads"));
        QuitProgram(2, L"");
        return nullptr;
    }

    // After each tick: the load served kept every line it was given, and no recorded load was
    // passed by. False (said) otherwise.
    bool Check() {
        const RecordedRunwayLoad* load = served;
        // Cleared so that a later tick without a load is not measured against this one.
        served = nullptr;
        // The counts are compared only for a load whose file was opened. If 3 lines were served
        // and RunwayList holds 2, one of them was not kept and the flight would differ from the
        // recorded one.
        if (load != nullptr && load->fileOpened && RunwayList.size() != load->lines.size()) {
            Fail(load->line, "the runway load at tick " + std::to_string(load->tick) + " kept " +
                                 std::to_string(RunwayList.size()) + " of its " +
                                 std::to_string(load->lines.size()) + " runways");
            return false;
        }
        const auto& all = recorded.runwayLoads;
        // Next moves `next` past a load it serves, so a load for this tick or an earlier one that
        // is still waiting here was never asked for.
        if (next < all.size() && all[next].tick <= tickCount) {
            Fail(all[next].line, "the flight makes no runway load at tick " +
                                     std::to_string(all[next].tick) +
                                     ", where the recording keeps one");
            return false;
        }
        return true;
    }
};

}  // namespace

// `flight` must hold at least one row, with ticks in rising order. Returns 0 when every tick up to
// options.until has run, else the status the program quit with.
int RunReplay(const std::vector<FlightRow>& flight, const ReplayOptions& options, std::FILE* out,
              std::FILE* err) {
    // An earlier run in the same process may have left its state behind, so the resets come before
    // anything below is set.
    ResetProgramState();
    ResetVirtualPlatform();
    ResetLoopback();
    flightRecordingAllowed = false;  // flying a flight again records no new one

    Output output{out, err, options};
    std::string dir = options.dir;
    // "flights//" becomes "flights", while the size test keeps a lone "/" from becoming empty.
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
    virtualPlatform.fileFolders = options.folders;
    const RecordedRun& recorded = options.recorded;
    if (recorded.complete) {
        // Its sections, and only those, are the file's: a section beside the replay (a
        // [Callouts], an aircraft's) is not one the flight was flown with.
        virtualPlatform.iniSections[L"Callouts"];
        // Present but empty: the loop below adds the recorded names only when this list exists.
        // Without a complete recording the sections are still added, but no list of names is made
        // here.
        virtualPlatform.iniSectionNames.emplace();
    }
    for (const auto& [name, lines] : recorded.sections) {
        std::vector<std::wstring>& section = virtualPlatform.iniSections[NarrowToWide(name)];
        for (const std::string& line : lines) {
            section.push_back(NarrowToWide(line));
        }
        if (virtualPlatform.iniSectionNames) {
            virtualPlatform.iniSectionNames->push_back(NarrowToWide(name));
        }
    }
    RunwayLoads loads{recorded, err};
    if (recorded.complete) {
        recordedRunwayLoad = [&loads] { return loads.Next(); };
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
    // The first row is served before the monitor starts, whatever its tick, and holds until the
    // second row's tick comes.
    SetAircraft(*standIn, flight[row].aircraft);
    ServeFlightTitle(*standIn, options.titles, 0);
    const std::uintptr_t timer = StartMonitor();
    int status = 0;
    // Counted in 64 bits: a 32-bit counter would wrap to 0 instead of passing an `until` of
    // 4294967295, and the loop would not end.
    for (std::uint64_t tick = 1; tick <= options.until; ++tick) {
        const std::size_t before = row;
        // Ends on the last row whose tick has come. With rows at ticks 1, 5 and 9, tick 5 moves to
        // the second row, which then holds through tick 8.
        while (row + 1 < flight.size() && flight[row + 1].tick <= tick) {
            ++row;
        }
        if (row != before) {
            SetAircraft(*standIn, flight[row].aircraft);
        }
        ServeFlightTitle(*standIn, options.titles, static_cast<std::uint32_t>(tick));
        FireVirtualTimer();
        // Checked before the quit test, so that a damaged recording ends the run in this very
        // tick, and its status 2 replaces one the tick itself may have asked for.
        if (recorded.complete && !loads.Check()) {
            virtualPlatform.quitRequested = true;
            virtualPlatform.quitStatus = 2;
        }
        // Leaves before NotePhase and onTick: the tick in which the program quits is not reported
        // as a finished one.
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
    recordedRunwayLoad = nullptr;
    if (out != nullptr) {
        std::fflush(out);
    }
    return status;
}

namespace {

// A whole number of the recording, the whole text.
template <typename Number>
bool ParseWholeNumber(std::string_view text, Number& value) {
    // from_chars takes no leading space or plus sign, and a minus only for a signed type. "12x"
    // fails because `end` stops at the x, and a number too large for the type fails through
    // `error`.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Takes the file line by line through Line and keeps what one line means for the next: whether the
// header is over, which settings have come and how many runway lines are owed. After a false
// nothing more may be fed to it.
struct RecordingReader {
    RecordedRun& run;
    std::string& error;
    unsigned line = 0;
    bool rowsBegun = false;     // the column names have been read
    unsigned settingsLine = 0;  // the last [TARV] line
    bool keys[AdvisoryKeyCount] = {};
    std::size_t pending = 0;  // runway lines still to come for the last load

    // Returns false, so that callers can report and leave in one statement. `at` 0 means the line
    // being read; real lines count from 1.
    bool Fail(const std::string& what, unsigned at = 0) {
        error = run.name + ":" + std::to_string(at != 0 ? at : line) + ": " + what;
        return false;
    }

    // The last load's lines have not all come.
    bool FailCutShort() {
        return Fail(std::to_string(pending) + " more runway lines expected for the load at tick " +
                    std::to_string(run.runwayLoads.back().tick));
    }

    // "<Key>=<value>" of [TARV]: one of the nine keys, each once, a whole 32-bit number.
    bool Setting(std::string_view text) {
        const std::size_t equals = text.find('=');
        const std::string_view key = text.substr(0, equals);
        std::size_t index = 0;
        while (index < AdvisoryKeyCount && key != AdvisoryKeys[index]) {
            ++index;
        }
        // A missing "=" must be refused before the value is cut out: npos + 1 is 0, and the whole
        // text would pass for the value.
        if (equals == std::string_view::npos || index == AdvisoryKeyCount) {
            return Fail("[TARV] \"" + std::string(text) + "\" is not one of the nine settings");
        }
        std::int32_t value = 0;
        if (!ParseWholeNumber(text.substr(equals + 1), value)) {
            return Fail("[TARV] " + std::string(key) + ": \"" +
                        std::string(text.substr(equals + 1)) + "\" is not a whole number");
        }
        if (keys[index]) {
            return Fail("[TARV] " + std::string(key) + " given twice");
        }
        // Only the key is marked here; Line stores the text in the section once this returns true.
        keys[index] = true;
        settingsLine = line;
        return true;
    }

    // Once the header is read: all nine [TARV] values or none.
    bool SettingsComplete() {
        // Without any setting the loop does not run and the recording counts as not complete,
        // which is no error. A bare "# [TARV]" sets no settingsLine, so it counts as none.
        for (std::size_t index = 0; index < AdvisoryKeyCount && settingsLine != 0; ++index) {
            if (!keys[index]) {
                return Fail(std::string("[TARV] ") + AdvisoryKeys[index] +
                                " is missing (a recording keeps all nine)",
                            settingsLine);
            }
        }
        run.complete = settingsLine != 0;
        return true;
    }

    // "# <tick> runways <count>|none" and "# <tick> runway <line>"; `rest` follows "# ".
    // `taken`: it was one of them. False (the error said) when it is damaged.
    bool RunwayLine(std::string_view rest, bool& taken) {
        taken = false;
        const std::size_t space = rest.find(' ');
        std::uint32_t tick = 0;
        if (space == std::string_view::npos || !ParseWholeNumber(rest.substr(0, space), tick)) {
            // An ordinary comment, not an error; `taken` stays false. "12 aircraft X" gets past
            // this test but matches neither word below, with the same result.
            return true;
        }
        rest.remove_prefix(space + 1);
        constexpr std::string_view Load = "runways ";
        constexpr std::string_view One = "runway ";
        if (rest.starts_with(Load)) {
            taken = true;
            if (pending > 0) {
                return FailCutShort();
            }
            // Ticks must rise strictly, since RunwayLoads serves at most one load per tick.
            if (!run.runwayLoads.empty() && tick <= run.runwayLoads.back().tick) {
                return Fail("runway load at tick " + std::to_string(tick) +
                            " does not follow the one at tick " +
                            std::to_string(run.runwayLoads.back().tick));
            }
            RecordedRunwayLoad load;
            load.tick = tick;
            load.line = line;
            const std::string_view count = rest.substr(Load.size());
            // "none" leaves `pending` at 0, so a runway line after it is refused. "# 40 runways 2"
            // sets it to 2, and the two "# 40 runway ..." lines that follow bring it back to 0.
            if (count == "none") {
                load.fileOpened = false;
            } else if (!ParseWholeNumber(count, pending)) {
                std::string what = "\"";
                what += count;
                what += "\" is not a count of runway lines (or \"none\")";
                return Fail(what);
            }
            run.runwayLoads.push_back(load);
            return true;
        }
        if (rest.starts_with(One)) {
            taken = true;
            if (pending == 0) {
                return Fail("a runway line outside a runway load");
            }
            if (tick != run.runwayLoads.back().tick) {
                return Fail("a runway line of tick " + std::to_string(tick) +
                            " in the load at tick " + std::to_string(run.runwayLoads.back().tick));
            }
            run.runwayLoads.back().lines.emplace_back(rest.substr(One.size()));
            --pending;
        }
        return true;
    }

    bool Line(std::string_view text) {
        constexpr std::string_view Comment = "# ";
        bool taken = false;
        if (text.starts_with(Comment)) {
            const std::string_view rest = text.substr(Comment.size());
            if (!rowsBegun && rest.starts_with("[")) {
                // "[Section] <line>", or "[Section]" alone for a section without lines.
                const bool alone = rest.ends_with("]") && rest.find("] ") == std::string_view::npos;
                const std::size_t close = alone ? rest.size() - 1 : rest.find("] ");
                if (close != std::string_view::npos) {
                    const std::string name(rest.substr(1, close - 1));
                    auto& sections = run.sections;
                    // Lines of one section need not stand together: they gather under its first
                    // appearance, which also sets the order of the sections.
                    auto section = std::find_if(sections.begin(), sections.end(),
                                                [&](const auto& s) { return s.first == name; });
                    if (section == sections.end()) {
                        section = sections.insert(sections.end(), {name, {}});
                    }
                    if (alone) {
                        return true;
                    }
                    const std::string_view value = rest.substr(close + 2);
                    if (name == "TARV" && !Setting(value)) {
                        return false;
                    }
                    section->second.emplace_back(value);
                    return true;
                }
            }
            if (!RunwayLine(rest, taken)) {
                return false;
            }
        }
        // An empty line, a row or an ordinary comment that gets here while runway lines are still
        // owed means that the load was cut short.
        if (!taken && pending > 0) {
            return FailCutShort();
        }
        // The first line that is neither empty nor a comment. From here on "# [" no longer opens a
        // section, so the settings can be judged; the rows themselves are not read here.
        if (!rowsBegun && !text.empty() && text.front() != '#') {
            rowsBegun = true;  // the column names: the header ends
            return SettingsComplete();
        }
        return true;
    }
};

}  // namespace

bool ReadRecording(const std::string& path, RecordedRun& run, std::string& error) {
    // Binary, so that line ends arrive as they are in the file on every system; ReadRecordingText
    // drops the CR itself.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return ReadRecordingText(text.str(), path, run, error);
}

bool ReadRecordingText(const std::string& text, const std::string& name, RecordedRun& run,
                       std::string& error) {
    // Whatever `run` held is gone, and after a failure it holds only the part read so far, so use
    // it only on true.
    run = RecordedRun{};
    run.name = name;
    RecordingReader reader{run, error};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++reader.line;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!reader.Line(line)) {
            return false;
        }
    }
    run.lastLine = reader.line;
    // The text may end in the middle of a load, which no further line would reveal.
    if (reader.pending > 0) {
        return reader.FailCutShort();
    }
    // Without column names Line never judged the settings, so it is done here.
    if (!reader.rowsBegun && !reader.SettingsComplete()) {
        return false;
    }
    // Known only at the end, as loads may stand before the last setting. The error names the line
    // of the first load.
    if (!run.runwayLoads.empty() && !run.complete) {
        return reader.Fail("runway loads without the [TARV] values of the recording",
                           run.runwayLoads.front().line);
    }
    return true;
}

// The folder counts only on systems other than Windows; on Windows the result is always empty, and
// callers must cope with that.
std::optional<FileFolders> InstalledFolders(const std::string& flightFolder) {
#if defined(_WIN32)
    (void)flightFolder;
    return std::nullopt;
#else
    return InstalledToolFolders(flightFolder);
#endif
}
