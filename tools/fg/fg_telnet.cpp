/*
 * Keeps one outgoing connection alive and pushes queued command lines through it without waiting
 * on the socket. KeepTelnet starts an attempt, TelnetEvents says what to wait for, and ServeTelnet
 * finishes the connecting, reads away the answers and sends the queue. Failures end in Lose, which
 * closes the socket and sets the earliest time for the next attempt. The queue outlives a lost
 * connection, so lines can be added before one exists.
 */
#include "tools/fg/fg_telnet.h"

namespace {

constexpr std::int64_t RetryMs = 2000;
constexpr std::size_t OutboxLines = 16;

void Tell(const TelnetLink& link, const std::string& text) {
    if (link.onStatus) {
        link.onStatus(text);
    }
}

// The connection ended or could not be made: try again later.
void Lose(TelnetLink& link, std::int64_t nowMs, const std::string& why) {
    if (link.connected) {
        Tell(link, "telnet to " + link.name + " lost: " + why);
    } else if (!link.failureTold) {
        Tell(link, "telnet to " + link.name + ": cannot connect (" + why + "); retrying every " +
                       std::to_string(RetryMs / 1000) + " s");
        // Later failed attempts stay silent until Connected clears this, so a server that is down
        // gives one line, not one every two seconds.
        link.failureTold = true;
    }
    CloseTelnet(link);
    link.nextAttemptMs = nowMs + RetryMs;
}

void Connected(TelnetLink& link) {
    link.connected = true;
    link.failureTold = false;
    link.sent = 0;  // a line cut off by a lost connection goes again whole
    Tell(link, "telnet connected to " + link.name);
}

// Sends what waits; false when the connection failed.
bool Flush(TelnetLink& link, std::string& why) {
    while (!link.outbox.empty()) {
        const std::string& line = link.outbox.front();
        const std::ptrdiff_t wrote =
            SendSome(link.socket, std::string_view(line).substr(link.sent), why);
        if (wrote <= 0) {
            // Zero is no failure: the unsent rest stays queued, and TelnetEvents keeps asking for
            // writable until it has gone.
            return wrote == 0;
        }
        link.sent += static_cast<std::size_t>(wrote);
        if (link.sent == line.size()) {
            link.outbox.pop_front();
            link.sent = 0;
        }
    }
    return true;
}

}  // namespace

std::string TelnetSetLine(std::string_view path, std::string_view text) {
    std::string value;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        value += code < 0x20 || code == 0x7F ? ' ' : code > 0x7F ? '?' : c;
    }
    const std::size_t first = value.find_first_not_of(' ');
    // For "  a b " first is 2 and the last non-space is 4, so 4 + 1 - 2 = 3 characters remain: "a
    // b". Text of spaces alone gives an empty value.
    value = first == std::string::npos
                ? ""
                : value.substr(first, value.find_last_not_of(' ') + 1 - first);
    return "set " + std::string(path) + " " + value + "\r\n";
}

bool ResolveTelnet(const std::string& hostPort, TelnetLink& link, std::string& error) {
    // The last colon splits, so a host may hold colons itself: "::1:5511" gives "::1" and "5511".
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) {
        error = "--telnet takes HOST:PORT or off";
        return false;
    }
    if (!ResolveAddress(hostPort.substr(0, colon), hostPort.substr(colon + 1), SOCK_STREAM, false,
                        link.address, error)) {
        error = "--telnet " + hostPort + ": " + error;
        return false;
    }
    link.name = hostPort;
    return true;
}

void QueueTelnet(TelnetLink& link, std::string line) {
    if (link.outbox.size() == OutboxLines) {
        link.outbox.pop_front();
        link.sent = 0;
        Tell(link, "telnet to " + link.name + ": too many messages waiting, the oldest dropped");
    }
    link.outbox.push_back(std::move(line));
}

void KeepTelnet(TelnetLink& link, std::int64_t nowMs) {
    // A socket still connecting counts too, so a slow attempt is not doubled.
    if (link.socket != NoSocket || nowMs < link.nextAttemptMs) {
        return;
    }
    bool connected = false;
    std::string why;
    link.socket = StartConnection(link.address, connected, why);
    if (link.socket == NoSocket) {
        Lose(link, nowMs, why);
    } else if (connected) {
        Connected(link);
    }
}

short TelnetEvents(const TelnetLink& link) {
    if (link.socket == NoSocket) {
        return 0;
    }
    if (!link.connected) {
        return TelnetWritable;
    }
    // An idle connection is nearly always writable; asking for it with nothing queued would wake a
    // waiting caller for nothing.
    return static_cast<short>(TelnetReadable | (link.outbox.empty() ? 0 : TelnetWritable));
}

void ServeTelnet(TelnetLink& link, short ready, std::int64_t nowMs) {
    if (link.socket == NoSocket || ready == 0) {
        return;
    }
    std::string why;
    if (!link.connected) {
        // A failed connection always carries its error on Linux; winsock may only say it failed.
        if (const int error = ConnectionError(link.socket); error != 0 || ready & TelnetFailed) {
            Lose(link, nowMs, error != 0 ? NetErrorText(error) : "connection failed");
            return;
        }
        Connected(link);
    }
    // Also reached right after connecting, so waiting lines leave in the same call.
    if (!DrainStream(link.socket, why) || !Flush(link, why)) {
        Lose(link, nowMs, why);
    }
}

void CloseTelnet(TelnetLink& link) {
    if (link.socket != NoSocket) {
        CloseSocket(link.socket);
    }
    link.socket = NoSocket;
    link.connected = false;
}
