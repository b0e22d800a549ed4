// A PulseAudio server of one's own for the sound tests and the latency benchmark: a daemon with
// null sinks in a private runtime folder and home (its socket and cookie are there), what each
// sink sends out recorded from its monitor with parec, the lines a program prints stamped with
// the time they arrive, and the search for a sound in a recording. All times are seconds of
// CLOCK_MONOTONIC.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Seconds of CLOCK_MONOTONIC.
double MonotonicNow();

// A program started by a test or the benchmark.
struct Child {
    pid_t pid = -1;
    int status = -1;  // the wait status once ended

    bool Running();
    bool Ended(std::chrono::milliseconds limit);  // waits at most that long for the end
    void Stop();                                  // SIGTERM, SIGKILL after 5 s
    int ExitCode() const;                         // -1 unless it exited
};

// Starts `argv` with the current environment changed by `env` (an empty value removes the
// variable), standard input from /dev/null, standard output into `out` and standard error into
// `err` (files; "" for /dev/null). With `outPipe`, standard output is a pipe whose reading end
// is put there instead.
Child StartChild(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& out,
                 const std::string& err, int* outPipe = nullptr);

// The lines a program prints, each with the time it was read.
struct TimedLines {
    struct Line {
        double at;
        std::string text;
    };
    std::mutex mutex;
    std::vector<Line> lines;
    std::thread reader;

    void Start(int fd);  // reads until the end of `fd`, then closes it
    void Join();
    std::vector<Line> Copy();
};

// One sink's monitor recorded by parec, 16-bit mono, at the sink's rate.
struct MonitorRecording {
    Child parec;
    unsigned rate = 0;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    // The earliest time any sample can have left the sink: the least of (time read - sample
    // count / rate) over every read. The recording's first sample left then.
    double origin = 1e300;
    // How far ahead of its play position the sink renders (its configured latency): a sample
    // reaches the monitor that much before it is played. A sound that starts while the sink is
    // rendering silence ahead takes its place at the play position (the sink rewinds).
    double sinkLatency = 0;
    std::string sink;
    std::thread reader;

    // The time sample `index` was played, and the sample played at `time`.
    double TimeOf(std::size_t index) const {
        return origin + sinkLatency + static_cast<double>(index) / rate;
    }
    long IndexAt(double time) const { return std::lround((time - origin - sinkLatency) * rate); }
};

struct PulseSession {
    std::filesystem::path root;     // home/ and runtime/ are made in it
    std::filesystem::path runtime;  // XDG_RUNTIME_DIR of the daemon and its clients
    std::filesystem::path home;     // HOME of the daemon and its clients: the cookie, .libao
    std::string server;             // unix:RUNTIME/pulse/native
    Child daemon;
    std::vector<MonitorRecording*> recordings;
};

// Starts a daemon with one null sink per name (16-bit mono at `rate`; the first is the
// default) and waits until it answers. False with `why` when it does not.
bool StartPulseSession(PulseSession& session, const std::filesystem::path& root,
                       const std::vector<std::string>& sinks, unsigned rate, std::string& why);

// What a client of the session needs in its environment: the runtime folder and home.
std::map<std::string, std::string> PulseClientEnv(const PulseSession& session);

// Records `sink`'s monitor from now on, with 10 ms fragments: the null sink then renders no
// further ahead than a low-latency sound card would. False with `why` when parec cannot start.
bool StartRecording(PulseSession& session, MonitorRecording& recording, const std::string& sink,
                    unsigned rate, std::string& why);

// Waits until every recorded sink renders no further ahead than its recording asked (a null sink
// takes up to two seconds to follow a new request) and notes each sink's latency. False with
// `why` when that does not happen within 10 s.
bool SettleSinks(PulseSession& session, std::string& why);

// Ends the recordings and then the daemon (safe to call more than once).
void StopPulseSession(PulseSession& session);

// Where `sound` fits `recording` best, looking at the first `length` samples of the sound at
// every start from `from` to `to` (clipped to the recording): the start and the normalised
// correlation there (1 for a perfect fit up to a gain, 0 for silence).
struct Fit {
    long at = -1;
    double score = 0;
};
Fit FindSound(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& sound,
              std::size_t offset, std::size_t length, long from, long to);

// The median and the largest of `values` (not empty).
double Median(std::vector<double> values);
double Largest(const std::vector<double>& values);

// A callout tarvik-sim printed ("[MM:SS.S] <tick> callout <id> <name>"), the time it arrived
// there, and where it starts in a recording.
struct CalloutHeard {
    std::string name;
    unsigned tick = 0;
    double arrival = 0;
    std::vector<std::int16_t> sound;  // its .wav file
    Fit fit;
    double onset = 0;  // when its first sample left the sink
};

// The callouts among tarvik-sim's lines, each with its sound from `voice` (empty when missing).
std::vector<CalloutHeard> CalloutsArrived(const std::vector<TimedLines::Line>& lines,
                                          const std::filesystem::path& voice);

// Finds where each callout starts in `recording`: the best fit of 100 ms of its sound from 10 ms
// on (the first 10 ms of a sound that starts from silence may be lost to the sink's rewind),
// from `before` seconds ahead of its arrival to `after` seconds after it.
void FindCallouts(std::vector<CalloutHeard>& callouts, MonitorRecording& recording, double before,
                  double after);
