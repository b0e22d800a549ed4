// How fast the replay runs a flight, and what one exchange over the in-process loopback costs.
//
// The flight is an hour (18,000 ticks) of which almost all is a long final: the aircraft is
// chosen onto runway 09L at tick 30 and then creeps down the approach with a new row every tick,
// so the monitor samples and steps the phase machine on every tick. It is flown by default and
// with whole phrases, whose queue works on every tick. Run from a Release build.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/monitor.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/fsuipc_client.h"
#include "standin/sim_standin.h"
#include "tools/replay/replay.h"

namespace {

constexpr std::uint32_t FlightTicks = 18000;
constexpr int Runs = 21;
constexpr int Exchanges = 1000000;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

FlightRow Row(std::uint32_t tick, double alongFt, double radioAltitude) {
    constexpr double FeetPerDegree = 364566.93;
    const double cosLatitude = std::cos(47.0 * 0.01745329);
    FlightRow row;
    row.tick = tick;
    row.aircraft.latitude = 47.0;
    row.aircraft.longitude = 8.0 + alongFt / FeetPerDegree / cosLatitude;
    row.aircraft.heading = 90.0;
    row.aircraft.groundSpeed = 140.0;
    row.aircraft.radioAltitude = radioAltitude;
    row.aircraft.flaps = 2;
    row.aircraft.verticalSpeed = -700.0;
    return row;
}

std::vector<FlightRow> LongFinal() {
    std::vector<FlightRow> flight = {Row(1, -25000, 2500), Row(25, -22000, 1100)};
    for (std::uint32_t tick = 30; tick <= FlightTicks; ++tick) {
        const double progress = double(tick - 30) / (FlightTicks - 30);
        flight.push_back(Row(tick, -19500 + 19000 * progress, 740 - 590 * progress));
    }
    return flight;
}

void BenchReplay() {
    const auto folder = std::filesystem::temp_directory_path() / "tarvik-replay-bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "r4.csv")
        << "TEST,091,47.000000,8.000000,1400,90.0,10000,ASP,150,0.0,N,N,0\n"
           "TEST,272,47.000000,8.040220,1400,270.0,10000,ASP,150,0.0,N,N,0\n";
    const std::vector<FlightRow> flight = LongFinal();
    ReplayOptions options;
    options.dir = folder.string();
    options.until = FlightTicks;
    ReplayOptions traced = options;
    traced.trace = true;
    std::printf("the flight's timeline:\n");
    std::fflush(stdout);
    RunReplay(flight, traced, stdout, stderr);
    std::FILE* sink = std::fopen("/dev/null", "w");

    // By default and with whole phrases, in turns, so that both see the same machine.
    std::vector<double> seconds[2];
    for (int run = 0; run < Runs; ++run) {
        for (int whole = 0; whole < 2; ++whole) {
            std::ofstream(folder / "Tarvik.ini", std::ios::trunc)
                << "[Callouts]\nWholePhrases=" << whole << "\n";
            const auto start = Clock::now();
            const int status = RunReplay(flight, options, sink, sink);
            seconds[whole].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (status != 0) {
                std::fprintf(stderr, "the replay failed with status %d\n", status);
            }
        }
    }
    std::fclose(sink);
    std::filesystem::remove_all(folder);
    const char* const modes[] = {"by default", "with whole phrases (WholePhrases=1)"};
    for (int whole = 0; whole < 2; ++whole) {
        const double median = Median(seconds[whole]);
        std::printf(
            "replay of a one-hour flight (%u ticks, long final) %s: median %.2f ms, %.0f "
            "ticks/s\n",
            FlightTicks, modes[whole], median * 1e3, FlightTicks / median);
    }
    const double ratio = Median(seconds[0]) / Median(seconds[1]);
    std::printf("whole phrases run at %.1f %% of the default's ticks per second (%s 10 %%)\n",
                ratio * 100, std::abs(ratio - 1) <= 0.1 ? "within" : "NOT within");
}

// One batch of `reads` reads and its Process, over and over.
void BenchExchange(int reads) {
    ResetProgramState();
    ResetVirtualPlatform();
    ResetLoopback();
    SimStandIn standIn;
    InitStandIn(standIn);
    loopback.standIn = &standIn;
    if (!simLink.Open()) {
        std::fprintf(stderr, "the link did not open: %u\n", simLink.m_resultCode);
        return;
    }
    std::uint32_t values[8];
    std::vector<double> nanoseconds;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < Exchanges; ++i) {
            for (int read = 0; read < reads; ++read) {
                simLink.Read(0x0560 + 4 * read, 4, &values[read]);
            }
            simLink.Process();
        }
        nanoseconds.push_back(
            std::chrono::duration<double, std::nano>(Clock::now() - start).count() / Exchanges);
    }
    std::printf("one exchange over the loopback, %d read%s and Process: median %.0f ns\n", reads,
                reads == 1 ? "" : "s", Median(nanoseconds));
    ResetProgramState();
    ResetLoopback();
}

}  // namespace

int main() {
    BenchReplay();
    BenchExchange(1);
    BenchExchange(8);
}
