/*
 * Turns received text into served aircraft values and keeps the window's life in step with the
 * stream. A payload given to TakeFgDatagram is cut into lines, and TakeLine parses each, merges
 * the good ones into session.aircraft and opens, refreshes or reopens the window. What depends on
 * time passing rather than on traffic is done by KeepFgSession, and FgWaitMs tells the caller how
 * long it may sleep before that is due. StartFgSession must come first, because it sets the start
 * time and the callbacks, and EndFgSession comes last. The times passed in as nowMs must come from
 * FgNowMs, since they are compared with startMs and values derived from it.
 */
#include "tools/fg/fg_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const char* const Usage =
    "usage: tarvik-fg [--udp [ADDRESS:]PORT] [--telnet HOST:PORT|off] [--class NAME]\n"
    "                 [--audio OUTPUT] [--timeout SECONDS]\n"
    "       tarvik-fg [--timeout SECONDS] --convert CAPTURE\n";

// The help is in two pieces because ParseFgOptions prints the calling program's own --audio text
// between them.
const char* const OptionsHelp =
    "  --udp [ADDRESS:]PORT  where the stream is received (default 127.0.0.1:5510; give\n"
    "                        0.0.0.0:PORT to take it from another machine)\n"
    "  --telnet HOST:PORT    FlightGear's telnet property server, fgfs --telnet=PORT (default\n"
    "                        127.0.0.1:5511); off: messages are only printed\n"
    "  --class NAME          the window class served, FS98MAIN (default) or UIPCMAIN\n";

const char* const MoreHelp =
    "  --timeout SECONDS     FlightGear counts as gone after this long without a good\n"
    "                        datagram (1 to 600, default 5): the window is closed\n"
    "  --convert CAPTURE     offline: write the flight file of tarvik-replay (with the raw\n"
    "                        columns) that serves what the bridge would serve from the\n"
    "                        capture file CAPTURE (a FlightGear stream as received: \"# \"\n"
    "                        comment lines, then \"<seconds> <datagram>\" lines); one row per\n"
    "                        200 ms tick with a good datagram, the state after the last of\n"
    "                        them; silences, restarts and the aircraft's title as comment\n"
    "                        lines; each datagram the bridge would drop is said on\n"
    "                        standard error\n"
    "  --help                this text\n"
    "\n"
    "The values served, from each datagram (see docs/flightgear.md):\n"
    "    position     latitude-deg, longitude-deg -> the 64-bit raw positions\n"
    "    heading      heading-deg (true) -> the raw fraction of a circle\n"
    "    speed        groundspeed-kt, the ground speed\n"
    "    height       altitude-agl-ft, the radio altitude (below 0 served as 0)\n"
    "    on ground    a main wheel has weight (gear[1] or gear[2] wow; the nose wheel not)\n"
    "    flaps        the lever's 0..1 -> 0..16383\n"
    "    vertical     vertical-speed-fps -> metres per second x 256, as the simulator holds the\n"
    "                 vertical speed: following the aircraft in the air, held on the ground\n"
    "                 (the touchdown's)\n"
    "    title        description and aircraft, the two last chunks (the description may\n"
    "                 hold commas) -> \"<description> [<aircraft>]\" at 0x3D00\n"
    "A datagram that is not 12 values (or 14 and more, with the aircraft), or has a value\n"
    "that is not a finite number or out of range, is dropped and said (at most once a second).\n"
    "\n"
    "Output, standard output, one line per event, [MM:SS.S] the time since the start:\n"
    "    [MM:SS.S] status <text>          what the bridge does (FlightGear streaming, paused,\n"
    "                                     silent, restarted; telnet; bad datagrams)\n"
    "    [MM:SS.S] callout <id> <name>    a sound request of tarvik\n"
    "    [MM:SS.S] message <text>         a message of tarvik (the landing report)\n";

constexpr const char* MessageProperty = "/sim/messages/copilot";
constexpr std::int64_t RetryWindowMs = 5000;
// TellBad and FgWaitMs must use the same interval: with a shorter one in FgWaitMs the caller would
// wake before the note may be said.
constexpr std::int64_t BadNoteMs = 1000;

// The whole text must be digits: "5s" stops before the end, "+5" and "-5" do not parse as
// unsigned, and a number too large for 32 bits gives an error. A number that parses but lies
// outside the limits, such as 601 for a maximum of 600, is still written to `value`, so use it
// only after true.
bool ParseCount(const std::string& text, std::uint32_t minimum, std::uint32_t maximum,
                std::uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty() && value >= minimum &&
           value <= maximum;
}

// What tarvik asked of the simulator: a sound is played, a message is shown on FlightGear's
// screen.
void TellEvent(FgSession& session, const SimEvent& event) {
    switch (event.kind) {
        case SimEvent::Kind::Sound:
            ++session.callouts;
            // playSound is the one host function that may be left empty; openWindow, closeWindow
            // and windowOpen are called unchecked.
            if (session.host.playSound) {
                session.host.playSound(event.text);
            }
            SayFg(session, "callout " + std::to_string(event.id) + " " + SoundName(event.text));
            break;
        case SimEvent::Kind::Message:
            ++session.messages;
            SayFg(session, "message " + event.text);
            if (session.telnetOn) {
                QueueTelnet(session.telnet, TelnetSetLine(MessageProperty, event.text));
            }
            break;
        case SimEvent::Kind::Error:
            std::fprintf(stderr, "tarvik-fg: %s\n", event.text.c_str());
            break;
    }
}

// Opens the window afresh on the newest values: tarvik connects to a simulator just started.
void OpenWindow(FgSession& session, std::int64_t nowMs) {
    InitStandIn(session.standIn);
    ServeFgAircraft(session.standIn, session.aircraft);
    std::string error;
    const std::string& className = session.options.className;
    if (session.host.openWindow(className, error)) {
        session.windowFailureTold = false;
        SayFg(session, "status FlightGear streaming: window " + className + " open");
        return;
    }
    // No timer drives the retry: TakeLine tries again on the first good datagram at or after this
    // time.
    session.nextWindowTryMs = nowMs + RetryWindowMs;
    // The failure is said once, not at each retry; only a successful opening clears the flag.
    if (!session.windowFailureTold) {
        session.windowFailureTold = true;
        SayFg(session, "status FlightGear streaming, but the window cannot open: " + error +
                           "; trying again every " + std::to_string(RetryWindowMs / 1000) + " s");
    }
}

// Says the bad datagrams gathered so far, at most once per BadNoteMs. If one is said at 0 ms and
// two more come at 300 and 700 ms, those two wait, and the call from KeepFgSession at 1000 ms says
// "2 bad datagrams" with the reason of the last.
void TellBad(FgSession& session, std::int64_t nowMs) {
    if (session.badUntold == 0 || nowMs - session.lastBadToldMs < BadNoteMs) {
        return;
    }
    SayFg(session, session.badUntold == 1 ? "status bad datagram: " + session.lastBadWhy
                                          : "status " + std::to_string(session.badUntold) +
                                                " bad datagrams, the last: " + session.lastBadWhy);
    session.badUntold = 0;
    session.lastBadToldMs = nowMs;
}

// Handles one line, its newline already removed. A bad line changes only the bad-datagram counters
// and note; it leaves lastDatagramMs alone, so a stream of nothing but bad lines still runs into
// the silence timeout.
void TakeLine(FgSession& session, std::string_view line, std::int64_t nowMs) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    FgDatagram datagram;
    std::string why;
    if (!ParseDatagram(line, datagram, why)) {
        ++session.bad;
        ++session.badUntold;
        session.lastBadWhy = why + " (\"" + PrintableExcerpt(line, 60) + "\")";
        TellBad(session, nowMs);
        return;
    }
    ++session.datagrams;
    // Both are read before TakeDatagram overwrites the aircraft, for the pause comparison at the
    // end.
    const bool wasPresent = session.present;
    const bool wasFrozen = session.aircraft.frozen;
    const bool restarted = TakeDatagram(session.aircraft, datagram);
    session.present = true;
    session.lastDatagramMs = nowMs;
    // Closing here makes the next test find no window, so the same datagram opens a fresh one
    // through OpenWindow and tarvik's old connections do not carry over the restart.
    if (restarted && session.host.windowOpen()) {
        session.host.closeWindow();
        SayFg(session, "status FlightGear restarted (its clock went back): window reopened");
    }
    // While a retry is still waiting neither branch runs; the values stay in session.aircraft, and
    // OpenWindow serves them later.
    if (!session.host.windowOpen() && nowMs >= session.nextWindowTryMs) {
        OpenWindow(session, nowMs);
    } else if (session.host.windowOpen()) {
        ServeFgAircraft(session.standIn, session.aircraft);
    }
    // A stream that is new or restarted is compared with "not paused". So one that starts running
    // says nothing here, one that starts paused says so, and one paused both before and after a
    // restart says it again.
    if (session.aircraft.frozen != (wasPresent && !restarted ? wasFrozen : false)) {
        SayFg(session,
              session.aircraft.frozen ? "status FlightGear paused" : "status FlightGear running");
    }
}

// FlightGear fell silent: the window goes, so that tarvik sees the simulator gone.
void CheckSilence(FgSession& session, std::int64_t nowMs) {
    const std::int64_t limitMs = std::int64_t{session.options.timeoutSeconds} * 1000;
    // An absent stream returns here as well, so the closing and its status line happen once per
    // silence.
    if (!session.present || nowMs - session.lastDatagramMs < limitMs) {
        return;
    }
    session.present = false;
    // Forgetting the aircraft also forgets its clock, so a stream that returns with a lower
    // elapsed time counts as new, not as a restart. Clearing the retry time lets its first good
    // datagram open the window without waiting.
    session.aircraft = {};
    session.nextWindowTryMs = 0;
    // This is called even when the window never managed to open, so the host's closeWindow must
    // accept that.
    session.host.closeWindow();
    CloseTelnet(session.telnet);
    SayFg(session, "status FlightGear silent for " +
                       std::to_string(session.options.timeoutSeconds) + " s: window closed");
}

}  // namespace

// The clock's zero point is arbitrary, so only differences between these values mean anything.
std::int64_t FgNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Arguments are taken from left to right and the first wrong one, or --help, ends the reading; a
// repeated option keeps its last value. The --udp and --telnet texts are stored unchecked.
bool ParseFgOptions(int argc, char** argv, const char* linkHelp, const char* audioHelp,
                    FgOptions& options, int& status) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option standing last without its value matches no branch below and is refused as an
        // unexpected argument.
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") {
            std::printf("%s\n%s\n%s%s%s", Usage, linkHelp, OptionsHelp, audioHelp, MoreHelp);
            status = 0;
            return false;
        }
        std::string wrong;
        if (argument == "--udp" && hasValue) {
            options.udp = argv[++i];
        } else if (argument == "--telnet" && hasValue) {
            options.telnet = argv[++i];
        } else if (argument == "--class" && hasValue) {
            options.className = argv[++i];
            if (options.className != "FS98MAIN" && options.className != "UIPCMAIN") {
                wrong = "--class is FS98MAIN or UIPCMAIN";
            }
        } else if (argument == "--audio" && hasValue) {
            options.audio = argv[++i];
        } else if (argument == "--timeout" && hasValue) {
            if (!ParseCount(argv[++i], 1, 600, options.timeoutSeconds)) {
                wrong = "--timeout takes a number of seconds from 1 to 600";
            }
        } else if (argument == "--convert" && hasValue) {
            options.capturePath = argv[++i];
        } else {
            wrong = "unexpected argument \"" + argument + "\"";
        }
        if (!wrong.empty()) {
            status = RefuseFgOptions(wrong);
            return false;
        }
    }
    return true;
}

int RefuseFgOptions(const std::string& what) {
    std::fprintf(stderr, "tarvik-fg: %s\n%s", what.c_str(), Usage);
    return 2;
}

int ConvertFgCapture(const FgOptions& options) {
    std::vector<CaptureLine> lines;
    std::string error;
    if (!ReadCapture(options.capturePath, lines, error)) {
        std::fprintf(stderr, "tarvik-fg: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> notes;
    const std::string flight =
        ConvertCapture(lines, options.capturePath, options.timeoutSeconds, notes);
    // The notes come before the test for an empty result, so that a capture without a good
    // datagram still shows why each was dropped. They go to standard error, which leaves only the
    // flight file on standard output.
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tarvik-fg: %s\n", note.c_str());
    }
    if (flight.empty()) {
        std::fprintf(stderr, "tarvik-fg: %s: no good datagram\n", options.capturePath.c_str());
        return 2;
    }
    std::fputs(flight.c_str(), stdout);
    return 0;
}

// The callbacks hold a reference to `session`, so it must stay at the same address, neither moved
// nor copied for use elsewhere, for as long as they can be called.
bool StartFgSession(FgSession& session, std::string& error) {
    session.telnetOn = session.options.telnet != "off";
    if (session.telnetOn && !ResolveTelnet(session.options.telnet, session.telnet, error)) {
        return false;
    }
    session.telnet.onStatus = [&session](const std::string& text) {
        SayFg(session, "status " + text);
    };
    session.standIn.onEvent = [&session](const SimEvent& event) { TellEvent(session, event); };
    session.startMs = FgNowMs();
    // Dated one interval back, so that a bad datagram right at the start is said at once.
    session.lastBadToldMs = session.startMs - BadNoteMs;
    return true;
}

void SayFg(const FgSession& session, const std::string& text) {
    // Works in whole tenths of a second, cut off, not rounded: 754321 ms gives 7543 tenths, shown
    // as [12:34.3]. The minutes go on past 59, as there is no hour field.
    const std::int64_t tenths = (FgNowMs() - session.startMs) / 100;
    std::printf("[%02lld:%02lld.%lld] %s\n", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10),
                text.c_str());
    // Flushed per line, so that a program reading through a pipe gets the event when it happens.
    std::fflush(stdout);
}

void TakeFgDatagram(FgSession& session, std::string_view payload, std::int64_t nowMs) {
    if (payload.empty()) {
        TakeLine(session, payload, nowMs);  // an empty datagram is a bad one
    }
    // Each line counts as a datagram of its own. A final newline adds no empty line, so "a\nb\n"
    // gives two, but a blank line in between is taken as a bad one.
    while (!payload.empty()) {
        const std::size_t end = payload.find('\n');
        TakeLine(session, payload.substr(0, end), nowMs);
        payload.remove_prefix(end == std::string_view::npos ? payload.size() : end + 1);
    }
}

void KeepFgSession(FgSession& session, std::int64_t nowMs) {
    // Silence is checked first because it clears `present`; otherwise KeepTelnet could reconnect
    // for a stream that has just ended.
    CheckSilence(session, nowMs);
    TellBad(session, nowMs);
    if (session.present && session.telnetOn) {
        KeepTelnet(session.telnet, nowMs);
    }
}

// Takes the earliest of the pending times. With the last datagram at 10000 ms, a 5 s timeout, a
// telnet attempt due at 12000 and now 11500, the wait is 500 ms. The window retry is left out
// because only a datagram can trigger it.
int FgWaitMs(const FgSession& session, std::int64_t nowMs) {
    std::int64_t wakeMs = -1;
    const auto until = [&wakeMs](std::int64_t ms) {
        wakeMs = wakeMs < 0 ? ms : std::min(wakeMs, ms);
    };
    if (session.present) {
        until(session.lastDatagramMs + std::int64_t{session.options.timeoutSeconds} * 1000);
        if (session.telnetOn && session.telnet.socket == NoSocket) {
            until(session.telnet.nextAttemptMs);
        }
    }
    if (session.badUntold > 0) {
        until(session.lastBadToldMs + BadNoteMs);
    }
    // A time already past gives 0, not a negative number, which would read as "wait for ever".
    // Waits are cut to 60 s; waking early is harmless, as KeepFgSession then finds nothing due.
    return wakeMs < 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(wakeMs - nowMs, 0, 60000));
}

void EndFgSession(FgSession& session) {
    session.host.closeWindow();
    CloseTelnet(session.telnet);
    // The first number counts good lines only, and bad ones not yet said appear just in the total.
    std::printf("tarvik-fg: stopped: %u datagrams, %u bad, %u callouts, %u messages\n",
                session.datagrams, session.bad, session.callouts, session.messages);
    std::fflush(stdout);
}
