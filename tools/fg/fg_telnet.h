// FlightGear's telnet property server (fgfs --telnet=PORT) as tarvik-fg uses it: one connection,
// made while FlightGear streams and made again when it is lost, on which each message the
// program shows is set into a property ("set /sim/messages/copilot TEXT": FlightGear shows the
// text on the pilot's screen). What the server answers is read and let go.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "tools/fg/fg_net.h"

// What a connection waits for, or is ready for.
constexpr short TelnetReadable = 1;
constexpr short TelnetWritable = 2;
constexpr short TelnetFailed = 4;  // only as ready: an error or hang-up

struct TelnetLink {
    std::string name;  // HOST:PORT, for the status lines
    NetAddress address;
    std::intptr_t socket = NoSocket;
    bool connected = false;          // else connecting, while there is a socket
    std::deque<std::string> outbox;  // whole command lines still to send, oldest first
    std::size_t sent = 0;            // bytes of the first line already sent
    std::int64_t nextAttemptMs = 0;  // no new connection before this
    bool failureTold = false;        // a failed attempt was told since the last connection
    std::function<void(const std::string&)> onStatus;
};

// The command line that sets the property at `path` to `text`, ending in CR LF. The text is one
// line of our own, but it must never end the command early or start another one: each control
// character (CR and LF among them) becomes a space and each byte outside printable ASCII a '?';
// spaces at either end are dropped (the server splits the value at spaces and joins it with one).
std::string TelnetSetLine(std::string_view path, std::string_view text);

// Finds the server's address; false with `error` when HOST:PORT is not one.
bool ResolveTelnet(const std::string& hostPort, TelnetLink& link, std::string& error);

// Queues a command line (at most 16 lines wait; the oldest is dropped beyond).
void QueueTelnet(TelnetLink& link, std::string line);

// Starts a connection when there is none and the retry time has come.
void KeepTelnet(TelnetLink& link, std::int64_t nowMs);

// What the link waits for: readable once connected, writable while connecting or while lines
// wait. 0 without a connection.
short TelnetEvents(const TelnetLink& link);

// Carries on after the connection's socket became `ready` (Telnet... bits).
void ServeTelnet(TelnetLink& link, short ready, std::int64_t nowMs);

// Closes the connection; waiting lines stay for the next one.
void CloseTelnet(TelnetLink& link);
