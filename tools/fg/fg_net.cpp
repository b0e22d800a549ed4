/*
 * Wraps the socket calls of both systems in one set of functions: a small native layer, chosen at
 * compile time, covers error numbers, socket creation and handles, and the functions after it are
 * mostly written once on top of it. Datagrams are received through BindUdp and then
 * ReceiveDatagrams whenever the socket is readable. A stream goes from ResolveAddress to
 * StartConnection, then to ConnectionError if the connection was still pending, and after that to
 * SendSome and DrainStream. Socket calls return instead of waiting, so the caller does the
 * waiting. On Windows, StartNetwork has to come first.
 */
#include "tools/fg/fg_net.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <charconv>
#include <cstring>

namespace {

#ifdef _WIN32
using Native = SOCKET;
using Length = int;
constexpr int SendFlags = 0;

int LastError() {
    return WSAGetLastError();
}

bool WouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}

bool Interrupted(int error) {
    return error == WSAEINTR;
}

// Winsock gives a connect under way the same number as a send or receive that would block; Linux
// has a separate one, hence a question of its own.
bool ConnectPending(int error) {
    return error == WSAEWOULDBLOCK;
}

// Winsock's socket() has no flag for non-blocking mode, so a second call sets it. If that fails
// the socket is closed, and no caller gets one that could block.
Native NewSocket(int family, int type) {
    const Native made = socket(family, type, 0);
    u_long nonBlocking = 1;
    if (made != INVALID_SOCKET && ioctlsocket(made, FIONBIO, &nonBlocking) != 0) {
        closesocket(made);
        return INVALID_SOCKET;
    }
    return made;
}
#else
using Native = int;
using Length = std::size_t;
// Without this flag, sending to a peer that has closed raises SIGPIPE, which by default ends the
// process. With it, send fails and SendSome reports the error.
constexpr int SendFlags = MSG_NOSIGNAL;

int LastError() {
    return errno;
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool Interrupted(int error) {
    return error == EINTR;
}

bool ConnectPending(int error) {
    return error == EINPROGRESS;
}

Native NewSocket(int family, int type) {
    return socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}
#endif

Native ToNative(std::intptr_t socket) {
    return static_cast<Native>(socket);
}

std::intptr_t FromNative(Native socket) {
    return static_cast<std::intptr_t>(socket);
}

// INVALID_SOCKET has all bits set and becomes -1 here, so one comparison with NoSocket serves both
// systems.
bool Valid(Native socket) {
    return FromNative(socket) != NoSocket;
}

}  // namespace

bool StartNetwork(std::string& error) {
#ifdef _WIN32
    WSADATA data;
    // WSAStartup returns its error number directly; WSAGetLastError cannot be asked before it has
    // succeeded.
    if (const int status = WSAStartup(MAKEWORD(2, 2), &data); status != 0) {
        error = "cannot start winsock: " + NetErrorText(status);
        return false;
    }
#endif
    error.clear();
    return true;
}

bool ResolveAddress(const std::string& host, const std::string& port, int type, bool passive,
                    NetAddress& address, std::string& error) {
    addrinfo hints{};
    // Either IPv4 or IPv6 may come back. The family stays in `storage`, and the socket must later
    // be made with that same family.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    if (const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); status != 0) {
        error = gai_strerror(status);
        return false;
    }
    // Only the first result is used. It is copied because freeaddrinfo releases the whole list.
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.size = static_cast<socklen_t>(found->ai_addrlen);
    freeaddrinfo(found);
    return true;
}

std::intptr_t BindUdp(const std::string& where, std::string& error, bool& badArgument) {
    const std::size_t colon = where.rfind(':');
    const std::string host = colon == std::string::npos ? "127.0.0.1" : where.substr(0, colon);
    const std::string port = colon == std::string::npos ? where : where.substr(colon + 1);
    unsigned number = 0;
    const auto [end, status] = std::from_chars(port.data(), port.data() + port.size(), number);
    // Stays true through parsing and resolving, and turns false before the socket is made. The
    // main program uses it to choose between exit status 2 and 1.
    badArgument = true;
    // from_chars stops at the first character that is no digit, so "55x" fails the test on `end`,
    // and 70000 fails the range.
    if (port.empty() || status != std::errc{} || end != port.data() + port.size() || number < 1 ||
        number > 65535) {
        error = "--udp takes [ADDRESS:]PORT, PORT from 1 to 65535";
        return NoSocket;
    }
    NetAddress address;
    if (!ResolveAddress(host, port, SOCK_DGRAM, true, address, error)) {
        error = "--udp " + where + ": " + error;
        return NoSocket;
    }
    badArgument = false;
    const Native made = NewSocket(address.storage.ss_family, SOCK_DGRAM);
    if (!Valid(made) ||
        bind(made, reinterpret_cast<const sockaddr*>(&address.storage), address.size) != 0) {
        // The error text is built before the socket is closed, since closing may replace the last
        // error number.
        error = "cannot receive on udp " + where + ": " + NetErrorText(LastError());
        if (Valid(made)) {
            CloseSocket(FromNative(made));
        }
        return NoSocket;
    }
    return FromNative(made);
}

void ReceiveDatagrams(std::intptr_t socket, const std::function<void(std::string_view)>& take) {
    char payload[65536];
    for (;;) {
        const auto got = recv(ToNative(socket), payload, sizeof payload, 0);
        // Zero bytes is an empty datagram, not the end of a stream, and is handed on too. The view
        // points into `payload`, which the next recv overwrites, so `take` must copy whatever it
        // keeps.
        if (got >= 0) {
            take(std::string_view(payload, static_cast<std::size_t>(got)));
        } else if (!Interrupted(LastError())) {
            return;  // nothing more waits (or a datagram too long for the buffer: it is gone)
        }
    }
}

std::intptr_t StartConnection(const NetAddress& address, bool& connected, std::string& error) {
    connected = false;
    const Native made = NewSocket(address.storage.ss_family, SOCK_STREAM);
    if (!Valid(made)) {
        error = NetErrorText(LastError());
        return NoSocket;
    }
    if (connect(made, reinterpret_cast<const sockaddr*>(&address.storage), address.size) == 0) {
        // A connection still pending is returned as a valid socket with `connected` false; its
        // outcome is asked from ConnectionError later.
        connected = true;
    } else if (const int failure = LastError(); !ConnectPending(failure)) {
        error = NetErrorText(failure);
        CloseSocket(FromNative(made));
        return NoSocket;
    }
    return FromNative(made);
}

int ConnectionError(std::intptr_t socket) {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome can be read only once.
    if (getsockopt(ToNative(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &size) != 0) {
        return LastError();
    }
    return error;
}

std::ptrdiff_t SendSome(std::intptr_t socket, std::string_view data, std::string& error) {
    for (;;) {
        const auto wrote =
            send(ToNative(socket), data.data(), static_cast<Length>(data.size()), SendFlags);
        // May be less than the whole of `data`; the caller has to keep the rest and offer it
        // again.
        if (wrote >= 0) {
            return wrote;
        }
        const int failure = LastError();
        if (WouldBlock(failure)) {
            return 0;
        }
        if (!Interrupted(failure)) {
            error = NetErrorText(failure);
            return -1;
        }
    }
}

bool DrainStream(std::intptr_t socket, std::string& error) {
    char bytes[1024];
    for (;;) {
        const auto got = recv(ToNative(socket), bytes, sizeof bytes, 0);
        if (got > 0) {
            continue;
        }
        // The error number means something only after a failed recv; a result of 0 is the peer's
        // orderly close and sets none.
        const int failure = got < 0 ? LastError() : 0;
        if (got < 0 && Interrupted(failure)) {
            continue;
        }
        if (got < 0 && WouldBlock(failure)) {
            return true;
        }
        error = got == 0 ? "closed by FlightGear" : NetErrorText(failure);
        return false;
    }
}

void CloseSocket(std::intptr_t socket) {
#ifdef _WIN32
    closesocket(ToNative(socket));
#else
    close(ToNative(socket));
#endif
}

std::string NetErrorText(int error) {
#ifdef _WIN32
    char text[256] = "";
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string said(text, length);
    // System messages usually end in a full stop and a line break, which would spoil the sentence
    // they are put into.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
        said.pop_back();
    }
    return said.empty() ? "error " + std::to_string(error) : said;
#else
    return std::strerror(error);
#endif
}
