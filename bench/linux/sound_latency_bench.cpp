// How soon a callout is heard through a real sound server: a PulseAudio daemon of the bench's
// own with one null sink for tarvik (PlaySoundsLocally=1, libao's "pulse" driver unless
// --tarvik-driver names another) and one for tarvik-sim (--audio pulse), each sink's monitor
// recorded while a whole flight is flown in real time. For each callout: from the moment
// tarvik-sim received the request to the first sample of the callout leaving each sink.
// tarvik plays a callout in the very tick that sends the request, just before sending it, so
// the request's arrival marks the tick in which the program decided the callout (to a fraction
// of a millisecond); each sample's time is read from the monitor's own stream (see
// MonitorRecording). Prints every callout and, per player, the median and the worst.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/pulse_session.h"

namespace fs = std::filesystem;

namespace {

const char* const Usage =
    "usage: tarvik-sound-latency-bench [--tarvik-driver DRIVER] [FLIGHT]\n"
    "\n"
    "Flies FLIGHT (default: the demo circuit, about six minutes) with tarvik and tarvik-sim of\n"
    "this build, each playing the callouts into a null sink of a PulseAudio daemon of its own,\n"
    "and prints, for every callout and player, the time from the callout's request to its first\n"
    "sample leaving the sound server; then the median and the worst per player.\n"
    "  --tarvik-driver DRIVER  the libao driver tarvik plays through (default: pulse; alsa\n"
    "                          goes through ALSA's PulseAudio plug-in, as Debian's libao\n"
    "                          configuration chooses for a user without ~/.libao)\n";

// Runs of 2 ms or more of exact digital silence from `from` for `length` samples.
int SilentRuns(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t length) {
    int runs = 0;
    std::size_t zeros = 0;
    for (std::size_t i = from; i < std::min(samples.size(), from + length); ++i) {
        zeros = samples[i] == 0 ? zeros + 1 : 0;
        runs += zeros == 32 ? 1 : 0;
    }
    return runs;
}

// Dropouts in each heard callout: runs of silence in what was heard of it that its own sound
// does not have (what the sink plays when the player wakes too late to keep the stream fed).
int Dropouts(const std::vector<CalloutHeard>& callouts, const MonitorRecording& recording) {
    int dropouts = 0;
    for (std::size_t i = 0; i < callouts.size(); ++i) {
        const CalloutHeard& heard = callouts[i];
        if (heard.fit.score < 0.8) {
            continue;
        }
        std::size_t length = heard.sound.size();
        if (i + 1 < callouts.size() && callouts[i + 1].fit.score >= 0.8) {
            length = std::min<std::size_t>(
                length, static_cast<std::size_t>(callouts[i + 1].fit.at - heard.fit.at));
        }
        const int own = SilentRuns(heard.sound, 0, length);
        const int got = SilentRuns(recording.samples, static_cast<std::size_t>(heard.fit.at) + 160,
                                   length - 160);
        dropouts += std::max(0, got - own);
    }
    return dropouts;
}

void Summary(const char* player, const std::vector<CalloutHeard>& callouts,
             const MonitorRecording& recording) {
    std::vector<double> latencies;
    for (const CalloutHeard& heard : callouts) {
        if (heard.fit.score >= 0.8) {
            latencies.push_back(1000 * (heard.onset - heard.arrival));
        }
    }
    if (latencies.empty()) {
        std::printf("%-10s nothing heard\n", player);
        return;
    }
    std::printf(
        "%-10s %zu of %zu callouts heard; request to first sample: median %.1f ms, worst "
        "%.1f ms; %d dropouts\n",
        player, latencies.size(), callouts.size(), Median(latencies), Largest(latencies),
        Dropouts(callouts, recording));
}

}  // namespace

int main(int argc, char** argv) {
    std::string flight = DEMO_DIR "/eddm-circuit.csv";
    std::string driver = "pulse";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argument == "--tarvik-driver" && i + 1 < argc) {
            driver = argv[++i];
        } else if (!argument.starts_with("-")) {
            flight = argument;
        } else {
            std::fprintf(stderr, "tarvik-sound-latency-bench: unexpected argument \"%s\"\n%s",
                         argument.c_str(), Usage);
            return 2;
        }
    }
    char scratch[] = "/tmp/tarvik-latency-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("tarvik-sound-latency-bench: mkdtemp");
        return 1;
    }
    const fs::path root = scratch;
    const fs::path program = root / "program";
    fs::create_directory(program);
    fs::copy_file(TARVIK_BIN, program / "tarvik");
    fs::copy_file(DEMO_DIR "/r4.csv", program / "r4.csv");
    std::ofstream(program / "Tarvik.ini") << "[TARV]\nPlaySoundsLocally=1\n";
    for (const auto& entry : fs::directory_iterator(VOICE_DIR)) {
        if (entry.path().extension() == ".wav") {
            fs::copy_file(entry.path(), program / entry.path().filename());
        }
    }

    PulseSession session;
    MonitorRecording tarvikSink;
    MonitorRecording simSink;
    std::string why;
    const unsigned rate = 16000;  // the voice pack's: nothing is resampled
    if (!StartPulseSession(session, root, {"tarvik", "sim"}, rate, why) ||
        !StartRecording(session, tarvikSink, "tarvik", rate, why) ||
        !StartRecording(session, simSink, "sim", rate, why) || !SettleSinks(session, why)) {
        std::fprintf(stderr, "tarvik-sound-latency-bench: %s\n", why.c_str());
        StopPulseSession(session);
        fs::remove_all(root);
        return 1;
    }
    std::ofstream(session.home / ".libao") << "default_driver=" << driver << "\n";
    std::printf("PulseAudio at %s; flying %s in real time\n", session.server.c_str(),
                flight.c_str());
    std::fflush(stdout);

    auto env = PulseClientEnv(session);
    env["PULSE_SINK"] = "sim";
    int simOut = -1;
    Child sim = StartChild({SIM_BIN, "--audio", "pulse", flight}, env, "",
                           (root / "sim.err").string(), &simOut);
    TimedLines said;
    said.Start(simOut);
    while (!fs::exists(session.runtime / "tarvik-FS98MAIN.socket") && sim.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    env["PULSE_SINK"] = "tarvik";
    Child tarvik =
        StartChild({(program / "tarvik").string()}, env, "", (root / "tarvik.err").string());
    std::size_t shown = 0;
    while (sim.Running()) {
        const auto lines = said.Copy();
        for (; shown < lines.size(); ++shown) {
            std::printf("  %s\n", lines[shown].text.c_str());
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    said.Join();
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the last callout's sound
    tarvik.Stop();
    StopPulseSession(session);

    std::vector<CalloutHeard> byTarvik = CalloutsArrived(said.Copy(), VOICE_DIR);
    std::vector<CalloutHeard> bySim = byTarvik;
    FindCallouts(byTarvik, tarvikSink, 0.1, 3.0);
    FindCallouts(bySim, simSink, 0.1, 3.0);
    std::printf("\n%-18s %6s %14s %14s\n", "callout", "tick", "tarvik (ms)", "tarvik-sim (ms)");
    for (std::size_t i = 0; i < bySim.size(); ++i) {
        const auto cell = [](const CalloutHeard& heard) {
            char text[32];
            if (heard.fit.score < 0.8) {
                std::snprintf(text, sizeof text, "not heard");
            } else {
                std::snprintf(text, sizeof text, "%.1f", 1000 * (heard.onset - heard.arrival));
            }
            return std::string(text);
        };
        std::printf("%-18s %6u %14s %14s\n", bySim[i].name.c_str(), bySim[i].tick,
                    cell(byTarvik[i]).c_str(), cell(bySim[i]).c_str());
    }
    std::printf("\n");
    Summary("tarvik", byTarvik, tarvikSink);
    Summary("tarvik-sim", bySim, simSink);
    fs::remove_all(root);
    return 0;
}
