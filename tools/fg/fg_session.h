// What tarvik-fg does with FlightGear, the same on Linux and on Windows: its command line, the
// datagrams taken and dropped, the simulator's window opened while FlightGear streams and closed
// when it falls silent or restarts, pause, the telnet connection kept while FlightGear streams,
// the event lines and the summary. No sockets and no window here: each program hands in what
// it received and lends its window and its sound player.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "standin/sim_standin.h"
#include "tools/fg/fg_stream.h"
#include "tools/fg/fg_telnet.h"

struct FgOptions {
    std::string udp = "127.0.0.1:5510";
    std::string telnet = "127.0.0.1:5511";
    std::string className = "FS98MAIN";
    std::string audio;  // as given with --audio; empty: the default output
    std::uint32_t timeoutSeconds = 5;
    std::string capturePath;  // --convert
};

// The program's own part of the window and sound, for the session to use.
struct FgHost {
    // Opens the simulator's window of `className`, serving the session's stand-in; false with
    // `error` (another simulator holds it, for one).
    std::function<bool(const std::string& className, std::string& error)> openWindow;
    std::function<void()> closeWindow;  // tarvik's connections end with it
    std::function<bool()> windowOpen;
    std::function<void(const std::string& path)> playSound;  // as tarvik wrote the path
};

struct FgSession {
    FgOptions options;
    FgHost host;
    std::int64_t startMs = 0;
    SimStandIn standIn;
    FgAircraft aircraft;
    bool present = false;  // good datagrams come, none more than the timeout apart
    std::int64_t lastDatagramMs = 0;
    std::int64_t nextWindowTryMs = 0;
    bool windowFailureTold = false;
    bool telnetOn = true;
    TelnetLink telnet;
    unsigned datagrams = 0;
    unsigned bad = 0;
    unsigned badUntold = 0;  // bad datagrams since the last one said
    std::string lastBadWhy;
    std::int64_t lastBadToldMs = 0;
    unsigned callouts = 0;
    unsigned messages = 0;
};

// Milliseconds of a clock that never goes back.
std::int64_t FgNowMs();

// Reads the command line. `audioHelp` is the program's text for --audio and `linkHelp` says how
// it serves the window. False with the exit status when the program is to end here (--help, a
// wrong argument).
bool ParseFgOptions(int argc, char** argv, const char* linkHelp, const char* audioHelp,
                    FgOptions& options, int& status);

// A wrong command line: said with the usage on standard error; the exit status (2).
int RefuseFgOptions(const std::string& what);

// --convert: the capture's flight file on standard output; the exit status.
int ConvertFgCapture(const FgOptions& options);

// Readies the session for the stream (the telnet address is checked here); false with `error`.
// The stand-in's events go to the session.
bool StartFgSession(FgSession& session, std::string& error);

// Says what the program does, as "[MM:SS.S] text" on standard output.
void SayFg(const FgSession& session, const std::string& text);

// One datagram as received from the UDP socket.
void TakeFgDatagram(FgSession& session, std::string_view payload, std::int64_t nowMs);

// What is due by now: the silence that closes the window, the bad datagrams not yet said, the
// telnet connection to make.
void KeepFgSession(FgSession& session, std::int64_t nowMs);

// How long the program may wait for traffic before KeepFgSession is due, in milliseconds (-1:
// until something comes).
int FgWaitMs(const FgSession& session, std::int64_t nowMs);

// Closes the window and the telnet connection and prints the summary.
void EndFgSession(FgSession& session);
