/*
 * Runs a private PulseAudio daemon with null sinks, records what they play and finds known sounds
 * in the result. StartPulseSession comes first, then StartRecording for each sink, then
 * SettleSinks, which supplies the latency that the conversions between time and sample index need.
 * Each recording and each TimedLines has a reader thread that fills a vector under a mutex until
 * its pipe ends. Line arrivals and samples are stamped with one clock, so FindCallouts can turn a
 * line's arrival into a range of samples for FindSound to search. StopPulseSession ends the
 * recorders before the daemon.
 */
#include "tests/linux/pulse_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>

#include "platform/linux/sound_player.h"

extern char** environ;

namespace fs = std::filesystem;

double MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The child is reaped here, once: the wait status is kept in `status`, and from then on waitpid is
// not called again for a pid the system may have given to another process. A Child that was never
// started (pid -1) counts as not running.
bool Child::Running() {
    if (pid < 0 || status != -1) {
        return false;
    }
    int got = 0;
    if (waitpid(pid, &got, WNOHANG) == pid) {
        status = got;
        return false;
    }
    return true;
}

// Polls every 20 ms. Running() is asked before the clock, so a child that has already ended is
// noticed even with a limit of zero.
bool Child::Ended(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A child killed by a signal gives -1, and so does one still running, because the initial status
// of -1 does not read as a normal exit.
int Child::ExitCode() const {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waiting through Ended() also reaps the child, after SIGKILL too, so no zombie stays. A second
// call finds it not running and sends no signal.
void Child::Stop() {
    if (Running()) {
        kill(pid, SIGTERM);
        if (!Ended(std::chrono::seconds(5))) {
            kill(pid, SIGKILL);
            Ended(std::chrono::seconds(5));
        }
    }
}

Child StartChild(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& out,
                 const std::string& err, int* outPipe) {
    // Everything the child needs is made before the fork: between fork and exec it only opens
    // and duplicates (other threads may have held locks at the fork).
    std::vector<std::string> variables;
    // Variables that `env` names are left out here, whatever their new value, so that none appears
    // twice. For "HOME=/root" the name compared is "HOME".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (!env.contains(variable.substr(0, variable.find('=')))) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : env) {
        if (!value.empty()) {
            variables.push_back(name + "=" + value);
        }
    }
    // The pointers are taken in a loop of their own, once `variables` is complete: a push_back
    // could move the strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& argument : argv) {
        args.push_back(const_cast<char*>(argument.c_str()));
    }
    args.push_back(nullptr);
    const std::string outPath = out.empty() ? "/dev/null" : out;
    const std::string errPath = err.empty() ? "/dev/null" : err;
    int ends[2] = {-1, -1};
    // With O_CLOEXEC a program started meanwhile by another thread does not keep the writing end
    // open, which would hold back the end of the stream. The child's own copy survives exec
    // because dup2 clears the flag on descriptor 1.
    if (outPipe != nullptr && pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with its starter, even one killed outright: no daemon is left behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int inFd = open("/dev/null", O_RDONLY);
        const int outFd = outPipe != nullptr
                              ? ends[1]
                              : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // execve does not search PATH, so argv[0] has to be a path to the program.
        execve(args[0], args.data(), envp.data());
        // Reached only when exec fails. _exit skips the exit handlers and the stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    if (outPipe != nullptr) {
        // The parent must give up its copy of the writing end, or the reader would never see the
        // end of the pipe.
        close(ends[1]);
        *outPipe = ends[0];
    }
    return Child{pid};
}

void TimedLines::Start(int fd) {
    // The thread uses `this`, so the object has to stay in place and be joined before it is
    // destroyed.
    reader = std::thread([this, fd] {
        std::string pending;
        char bytes[4096];
        ssize_t got = 0;
        while ((got = read(fd, bytes, sizeof bytes)) > 0) {
            // Taken once per read and before the splitting, so lines that arrive together share
            // one time. A read of "a\nb" stores "a" and keeps "b" in `pending` until its newline
            // comes.
            const double at = MonotonicNow();
            pending.append(bytes, static_cast<std::size_t>(got));
            for (std::size_t end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                const std::lock_guard lock(mutex);
                lines.push_back({at, pending.substr(0, end)});
                pending.erase(0, end + 1);
            }
        }
        close(fd);
    });
}

void TimedLines::Join() {
    if (reader.joinable()) {
        reader.join();
    }
}

std::vector<TimedLines::Line> TimedLines::Copy() {
    const std::lock_guard lock(mutex);
    return lines;
}

bool StartPulseSession(PulseSession& session, const fs::path& root,
                       const std::vector<std::string>& sinks, unsigned rate, std::string& why) {
    session.root = root;
    session.runtime = root / "runtime";
    session.home = root / "home";
    fs::create_directories(session.runtime);
    fs::create_directories(session.home);
    // A runtime folder is meant for its owner alone; replacing the permissions drops the group and
    // other bits the umask let through.
    fs::permissions(session.runtime, fs::perms::owner_all, fs::perm_options::replace);
    // Set before anything is started, since PulseClientEnv hands out these three fields. The path
    // has to be the one where the daemon makes its socket under XDG_RUNTIME_DIR.
    session.server = "unix:" + (session.runtime / "pulse" / "native").string();
    const char* path = std::getenv("PATH");
    std::string daemon;
    // Takes one folder per round. From "/a:/b" it takes "/a" and erases three characters, leaving
    // "/b"; after the last folder erase stops at the end of the string, which empties it and ends
    // the loop.
    for (std::string folders = path != nullptr ? path : "/usr/bin"; !folders.empty();) {
        const std::string folder = folders.substr(0, folders.find(':'));
        folders.erase(0, folder.size() + 1);
        if (access((folder + "/pulseaudio").c_str(), X_OK) == 0) {
            daemon = folder + "/pulseaudio";
            break;
        }
    }
    if (daemon.empty()) {
        why = "pulseaudio is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    // -n: no default script, only the modules named here; no exit when idle, no pid file.
    std::vector<std::string> argv{daemon,
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "--log-target=stderr"};
    // The sinks come before the protocol module, so they are loaded by the time a client can
    // connect.
    for (const std::string& sink : sinks) {
        argv.push_back("--load=module-null-sink sink_name=" + sink +
                       " rate=" + std::to_string(rate) + " channels=1 format=s16le");
    }
    argv.push_back("--load=module-native-protocol-unix");
    session.daemon =
        StartChild(argv, PulseClientEnv(session), "", (root / "pulseaudio.log").string());
    const double end = MonotonicNow() + 20;
    while (MonotonicNow() < end && session.daemon.Running()) {
        // The socket file is a cheap first test but does not prove that the daemon answers; a
        // successful `pactl info` does. If the daemon dies, the outer loop ends without waiting
        // out the 20 s.
        if (fs::exists(session.runtime / "pulse" / "native")) {
            Child info = StartChild({"/usr/bin/pactl", "info"}, PulseClientEnv(session), "", "");
            if (info.Ended(std::chrono::seconds(10)) && info.ExitCode() == 0) {
                return true;
            }
            info.Stop();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream log(root / "pulseaudio.log");
    why = "the PulseAudio daemon did not answer:\n" +
          std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    session.daemon.Stop();
    return false;
}

// The empty values make StartChild remove those variables, so a PULSE_SINK set outside does not
// redirect a client. A caller may overwrite an entry to choose a sink.
std::map<std::string, std::string> PulseClientEnv(const PulseSession& session) {
    // PULSE_SERVER names the socket, so neither a desktop's server nor an X11 property is used.
    return {{"XDG_RUNTIME_DIR", session.runtime.string()},
            {"HOME", session.home.string()},
            {"PULSE_SERVER", session.server},
            {"PULSE_SINK", ""},
            {"DISPLAY", ""}};
}

bool StartRecording(PulseSession& session, MonitorRecording& recording, const std::string& sink,
                    unsigned rate, std::string& why) {
    int fd = -1;
    // Set before the thread starts, because the thread divides by it.
    recording.rate = rate;
    recording.parec = StartChild(
        {"/usr/bin/parec", "--device=" + sink + ".monitor", "--latency-msec=10", "--format=s16le",
         "--channels=1", "--rate=" + std::to_string(rate), "--raw"},
        PulseClientEnv(session), "", (session.root / ("parec-" + sink + ".log")).string(), &fd);
    if (recording.parec.pid < 0) {
        why = "parec cannot be started";
        return false;
    }
    // The thread holds a reference and the session a pointer, so `recording` must keep its address
    // until StopPulseSession has joined the reader.
    recording.reader = std::thread([&recording, fd] {
        std::vector<char> bytes(65536);
        std::size_t held = 0;  // bytes of a sample split between two reads
        ssize_t got = 0;
        while ((got = read(fd, bytes.data() + held, bytes.size() - held)) > 0) {
            // Read before taking the lock, so that waiting for a search to finish does not make
            // the samples look late.
            const double at = MonotonicNow();
            const std::size_t total = held + static_cast<std::size_t>(got);
            const std::lock_guard lock(recording.mutex);
            for (std::size_t i = 0; i + 1 < total; i += 2) {
                std::int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + i, 2);
                recording.samples.push_back(sample);
            }
            // A read of 5 bytes gives two samples; the fifth byte moves to the front and the next
            // read continues behind it.
            held = total % 2;
            if (held != 0) {
                bytes[0] = bytes[total - 1];
            }
            // Delays can only make a read look late, so the smallest estimate is the closest. At
            // 16000 Hz, 1600 samples read at 10.13 s give 10.03, and 3200 in all at 10.22 s give
            // 10.02, which is kept.
            recording.origin =
                std::min(recording.origin,
                         at - static_cast<double>(recording.samples.size()) / recording.rate);
        }
        close(fd);
    });
    recording.sink = sink;
    session.recordings.push_back(&recording);
    return true;
}

bool SettleSinks(PulseSession& session, std::string& why) {
    static const std::regex sinkLine(R"(^\s*Name: (\S+)$)");
    static const std::regex latencyLine(R"(^\s*Latency: ([0-9]+) usec, configured ([0-9]+) usec$)");
    const double end = MonotonicNow() + 10;
    std::string listing;
    while (MonotonicNow() < end) {
        int fd = -1;
        Child pactl =
            StartChild({"/usr/bin/pactl", "list", "sinks"}, PulseClientEnv(session), "", "", &fd);
        TimedLines lines;
        lines.Start(fd);
        lines.Join();
        pactl.Ended(std::chrono::seconds(5));
        std::string sink;
        std::map<std::string, std::pair<double, double>> latencies;  // now, configured
        listing.clear();
        std::smatch match;
        for (const TimedLines::Line& line : lines.Copy()) {
            listing += line.text + "\n";
            if (std::regex_match(line.text, match, sinkLine)) {
                // A latency line does not name its sink, so it belongs to the last name seen.
                sink = match[1];
            } else if (std::regex_match(line.text, match, latencyLine)) {
                latencies[sink] = {std::stod(match[1]) / 1e6, std::stod(match[2]) / 1e6};
            }
        }
        bool settled = true;
        for (MonitorRecording* recording : session.recordings) {
            // A sink missing from the listing counts as not settled. With 10 ms configured, the
            // current latency may be up to 25 ms: 18 ms passes, 1.9 s does not.
            const auto found = latencies.find(recording->sink);
            // Asked for by the recording (10 ms), not the idle sink's 2 s, and followed.
            settled = settled && found != latencies.end() && found->second.second <= 0.05 &&
                      found->second.first <= 2 * found->second.second + 0.005;
            if (found != latencies.end()) {
                recording->sinkLatency = found->second.second;
            }
        }
        if (settled) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    why = "the sinks did not settle at a low latency:\n" + listing;
    return false;
}

void StopPulseSession(PulseSession& session) {
    // Stopping parec closes its end of the pipe, which lets the reader finish; joining first would
    // block. The samples stay in the recordings for later searches.
    for (MonitorRecording* recording : session.recordings) {
        recording->parec.Stop();
        if (recording->reader.joinable()) {
            recording->reader.join();
        }
    }
    session.recordings.clear();
    session.daemon.Stop();
}

Fit FindSound(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& sound,
              std::size_t offset, std::size_t length, long from, long to) {
    Fit best;
    // The inner min keeps the unsigned subtraction from wrapping when `offset` lies beyond the
    // sound; the length is then 0 and the search returns no fit.
    length = std::min(length, sound.size() - std::min(offset, sound.size()));
    // Starts are those of the whole sound, though only the part from `offset` is compared. With
    // 16000 samples recorded, offset 160 and length 1600, the last start is 14240; a recording
    // that is too short makes it negative, so the range is empty.
    const long last = static_cast<long>(recording.size()) - static_cast<long>(offset + length);
    from = std::max(from, 0L);
    to = std::min(to, last);
    const std::int16_t* said = sound.data() + offset;
    std::int64_t soundEnergy = 0;
    for (std::size_t i = 0; i < length; ++i) {
        soundEnergy += std::int64_t{said[i]} * said[i];
    }
    if (length == 0 || from > to || soundEnergy == 0) {
        return best;
    }
    // The recording's energy under the sound, slid along with the start.
    const std::int16_t* heard = recording.data() + offset;
    std::int64_t energy = 0;
    for (std::size_t i = 0; i < length; ++i) {
        energy +=
            std::int64_t{heard[from + static_cast<long>(i)]} * heard[from + static_cast<long>(i)];
    }
    for (long at = from; at <= to; ++at) {
        if (at > from) {
            const std::int64_t in = heard[at + static_cast<long>(length) - 1];
            const std::int64_t out = heard[at - 1];
            // One sample enters and one leaves, so the energy need not be summed again at each
            // start. For length 3, going from 5 to 6 adds heard[8] and drops heard[5]. Integers
            // keep this exact over a long recording.
            energy += in * in - out * out;
        }
        // Pure silence would divide by zero below.
        if (energy == 0) {
            continue;
        }
        std::int64_t product = 0;
        for (std::size_t i = 0; i < length; ++i) {
            product += std::int64_t{heard[at + static_cast<long>(i)]} * said[i];
        }
        // Dividing by both energies cancels the volume: at half volume the product is 0.5 E and
        // the root of 0.25 E times E is also 0.5 E, so the score is still 1.
        const double score =
            static_cast<double>(product) /
            std::sqrt(static_cast<double>(energy) * static_cast<double>(soundEnergy));
        // Strictly greater, so the earliest of equal fits wins, and without any positive
        // correlation the result stays at -1 with score 0.
        if (score > best.score) {
            best = {at, score};
        }
    }
    return best;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    // Sorted, {4, 1, 3} gives 3 and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty vector would
    // make half - 1 wrap.
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double Largest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

std::vector<CalloutHeard> CalloutsArrived(const std::vector<TimedLines::Line>& lines,
                                          const fs::path& voice) {
    static const std::regex callout(R"(^\[[0-9:.]+\] ([0-9]+) callout [0-9]+ (.*)$)");
    std::vector<CalloutHeard> callouts;
    std::smatch match;
    for (const TimedLines::Line& line : lines) {
        // The whole line has to match. "[01:02.4] 312 callout 7 Too High" gives tick 312 and the
        // name "Too High", spaces included, which is also the name of the .wav file.
        if (std::regex_match(line.text, match, callout)) {
            CalloutHeard heard;
            heard.name = match[2];
            heard.tick = static_cast<unsigned>(std::stoul(match[1]));
            heard.arrival = line.at;
            PcmSound sound;
            std::string why;
            if (ReadPcmWave((voice / (heard.name + ".wav")).string(), sound, why)) {
                heard.sound = std::move(sound.samples);
            }
            callouts.push_back(std::move(heard));
        }
    }
    return callouts;
}

void FindCallouts(std::vector<CalloutHeard>& callouts, MonitorRecording& recording, double before,
                  double after) {
    // Held for the whole search, because the reader may still be appending and could move the
    // samples.
    const std::lock_guard lock(recording.mutex);
    for (CalloutHeard& heard : callouts) {
        // At 16000 Hz this compares 1600 samples starting 160 into the sound. FindSound clips the
        // range, so an arrival near either end of the recording is fine.
        heard.fit = FindSound(recording.samples, heard.sound, recording.rate / 100,
                              recording.rate / 10, recording.IndexAt(heard.arrival - before),
                              recording.IndexAt(heard.arrival + after));
        // A callout that was not found has fit.at -1 and gets the time of sample 0 here, so check
        // the score before using the onset.
        heard.onset = recording.TimeOf(static_cast<std::size_t>(std::max(heard.fit.at, 0L)));
    }
}
