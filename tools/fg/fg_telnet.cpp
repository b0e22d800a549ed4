#include "tools/fg/fg_telnet.h"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        const ssize_t wrote =
            send(link.fd, line.data() + link.sent, line.size() - link.sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            why = std::strerror(errno);
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        link.sent += static_cast<std::size_t>(wrote);
        if (link.sent == line.size()) {
            link.outbox.pop_front();
            link.sent = 0;
        }
    }
    return true;
}

// Reads and lets go what the server says; false when it closed the connection.
bool Drain(TelnetLink& link, std::string& why) {
    char bytes[1024];
    for (;;) {
        const ssize_t got = recv(link.fd, bytes, sizeof bytes, 0);
        if (got > 0) {
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        why = got == 0 ? "closed by FlightGear" : std::strerror(errno);
        return false;
    }
}

}  // namespace

std::string TelnetSetLine(std::string_view path, std::string_view text) {
    std::string value;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        value += byte < 0x20 || byte == 0x7F ? ' ' : byte > 0x7F ? '?' : c;
    }
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string::npos
                ? ""
                : value.substr(first, value.find_last_not_of(' ') + 1 - first);
    return "set " + std::string(path) + " " + value + "\r\n";
}

bool ResolveTelnet(const std::string& hostPort, TelnetLink& link, std::string& error) {
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) {
        error = "--telnet takes HOST:PORT or off";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host = hostPort.substr(0, colon);
    const int status = getaddrinfo(host.c_str(), hostPort.c_str() + colon + 1, &hints, &found);
    if (status != 0) {
        error = "--telnet " + hostPort + ": " + gai_strerror(status);
        return false;
    }
    std::memcpy(&link.address, found->ai_addr, found->ai_addrlen);
    link.addressSize = found->ai_addrlen;
    link.name = hostPort;
    freeaddrinfo(found);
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
    if (link.fd >= 0 || nowMs < link.nextAttemptMs) {
        return;
    }
    link.fd = socket(link.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (link.fd < 0) {
        Lose(link, nowMs, std::strerror(errno));
        return;
    }
    if (connect(link.fd, reinterpret_cast<const sockaddr*>(&link.address), link.addressSize) == 0) {
        Connected(link);
    } else if (errno != EINPROGRESS) {
        Lose(link, nowMs, std::strerror(errno));
    }
}

short TelnetEvents(const TelnetLink& link) {
    if (link.fd < 0) {
        return 0;
    }
    if (!link.connected) {
        return POLLOUT;
    }
    return static_cast<short>(POLLIN | (link.outbox.empty() ? 0 : POLLOUT));
}

void ServeTelnet(TelnetLink& link, short revents, std::int64_t nowMs) {
    if (link.fd < 0 || revents == 0) {
        return;
    }
    std::string why;
    if (!link.connected) {
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) {
            Lose(link, nowMs, std::strerror(error));
            return;
        }
        Connected(link);
    }
    if (!Drain(link, why) || !Flush(link, why)) {
        Lose(link, nowMs, why);
    }
}

void CloseTelnet(TelnetLink& link) {
    if (link.fd >= 0) {
        close(link.fd);
    }
    link.fd = -1;
    link.connected = false;
}
