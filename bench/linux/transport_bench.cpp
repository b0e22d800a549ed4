// One exchange over the Linux transport (the link client's sample batch of eight reads, answered
// by tarvik-sim's server in another process) against a bare Unix-socket ping-pong of 4 bytes,
// measured in the same run. Prints the medians in microseconds. Run by hand from a Release build.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "simlink/fsuipc_client.h"
#include "standin/sim_standin.h"
#include "tools/sim/sim_server.h"

namespace {

constexpr int Rounds = 20000;
constexpr int WarmUp = 1000;

// Runs the exchange 1000 times untimed, then times 20000 runs one by one. The median keeps a few
// runs delayed by the scheduler from shifting the result.
double MedianMicroseconds(const std::function<void()>& exchange) {
    for (int i = 0; i < WarmUp; ++i) {
        exchange();
    }
    std::vector<double> times(Rounds);
    for (double& time : times) {
        const auto start = std::chrono::steady_clock::now();
        exchange();
        time = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                   .count();
    }
    // Only the element at index 10000 has to be in its sorted place, so a full sort is not needed.
    // With an even count this is the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + Rounds / 2, times.end());
    return times[Rounds / 2];
}

// The simulator's side in a child process, until the parent closes `stop`.
pid_t StartServer(int& stop) {
    // Both pipes signal by being closed, and no byte is ever written. The child closes ready once
    // its server is open; the parent closes quit to end the serving.
    int ready[2];
    int quit[2];
    if (pipe(ready) != 0 || pipe(quit) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // The child must drop its own copy of the write end, or the parent's close would never
        // show as end of file on quit[0].
        close(quit[1]);
        SimStandIn standIn;
        InitStandIn(standIn);
        SimServer server;
        server.standIn = &standIn;
        std::string error;
        if (!OpenServer(server, "FS98MAIN", error)) {
            std::fprintf(stderr, "server: %s\n", error.c_str());
            // _exit skips the exit handlers and stdio buffers inherited from the parent, which
            // would otherwise run or be flushed twice.
            _exit(1);
        }
        close(ready[1]);
        while (!ServeOnce(server, quit[0], -1)) {
        }
        CloseServer(server);
        _exit(0);
    }
    close(ready[1]);
    close(quit[0]);
    char byte;
    // Blocks until the child's write end closes, which happens when the server is open and also
    // when the child exits on an error. The parent therefore goes on in both cases, and a failed
    // server shows up when simLink opens.
    while (read(ready[0], &byte, 1) > 0) {
    }
    close(ready[0]);
    stop = quit[1];
    return pid;
}

double LinkExchange() {
    int stop = -1;
    const pid_t server = StartServer(stop);
    if (!simLink.Open()) {
        std::fprintf(stderr, "the link did not open: result %u\n", simLink.m_resultCode);
        std::exit(1);
    }
    std::uint32_t values[8] = {};
    const std::uint32_t offsets[8] = {0x0564, 0x0560, 0x056C, 0x0568,
                                      0x0580, 0x02B4, 0x31E4, 0x0366};
    const double median = MedianMicroseconds([&] {
        // Eight reads and one Process make up a single timed exchange. The last read asks for 2
        // bytes, the others for 4.
        for (int i = 0; i < 8; ++i) {
            simLink.Read(offsets[i], i == 7 ? 2 : 4, &values[i]);
        }
        if (!simLink.Process()) {
            std::fprintf(stderr, "exchange failed: result %u\n", simLink.m_resultCode);
            std::exit(1);
        }
    });
    simLink.Close();
    // Closing stop has to come before waitpid, since the child serves until then and the wait
    // would not end.
    close(stop);
    waitpid(server, nullptr, 0);
    return median;
}

double BarePingPong() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    const pid_t echo = fork();
    if (echo == 0) {
        close(ends[0]);
        std::uint32_t word;
        // The echo ends when read returns 0, after the parent has closed ends[0]. That works only
        // because the child closed its own copy of ends[0] first.
        while (read(ends[1], &word, sizeof word) == sizeof word &&
               write(ends[1], &word, sizeof word) == sizeof word) {
        }
        _exit(0);
    }
    close(ends[1]);
    std::uint32_t word = 1;
    const double median = MedianMicroseconds([&] {
        if (write(ends[0], &word, sizeof word) != sizeof word ||
            read(ends[0], &word, sizeof word) != sizeof word) {
            std::perror("ping-pong");
            std::exit(1);
        }
    });
    close(ends[0]);
    waitpid(echo, nullptr, 0);
    return median;
}

}  // namespace

int main() {
    char scratch[] = "/tmp/tarvik-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Set before StartServer forks, so that client and server inherit the same runtime directory.
    setenv("XDG_RUNTIME_DIR", scratch, 1);  // mkdtemp makes it 0700

    const double bare = BarePingPong();
    const double link = LinkExchange();
    std::printf("bare socket ping-pong (4 bytes):         median %.1f us\n", bare);
    // The ratio sets the link against the bare socket: medians of 10 us and 5 us would print
    // 2.00x.
    std::printf("link exchange (sample batch, 8 reads):   median %.1f us  (%.2fx the bare one)\n",
                link, link / bare);
    std::filesystem::remove_all(scratch);
    return 0;
}
