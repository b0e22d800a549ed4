// The few socket calls tarvik-fg makes, alike on Linux (BSD sockets) and on Windows (winsock),
// so that the bridge's UDP stream and telnet connection are one piece of code on both. Every
// socket is non-blocking. A socket is held as a std::intptr_t, NoSocket when there is none.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr std::intptr_t NoSocket = -1;

// Readies the system's sockets (winsock's start-up on Windows); false with `error`.
bool StartNetwork(std::string& error);

// An address of the system. `size` is the part of `storage` in use.
struct NetAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;
};

// HOST and PORT (a number) as an address for sockets of `type` (SOCK_DGRAM, SOCK_STREAM);
// false with `error` (the resolver's words) when it is not one.
bool ResolveAddress(const std::string& host, const std::string& port, int type, bool passive,
                    NetAddress& address, std::string& error);

// The UDP socket bound to "[ADDRESS:]PORT" (the address 127.0.0.1 when left out); NoSocket with
// `error` when it cannot be. `badArgument` tells a wrong text from a port that cannot be bound.
std::intptr_t BindUdp(const std::string& where, std::string& error, bool& badArgument);

// Hands each datagram waiting on `socket` to `take`, until none waits.
void ReceiveDatagrams(std::intptr_t socket, const std::function<void(std::string_view)>& take);

// A new non-blocking stream socket for `address`, and a connection to it started. NoSocket with
// `error` when that fails at once; `connected` when the connection was made at once.
std::intptr_t StartConnection(const NetAddress& address, bool& connected, std::string& error);

// The connection's outcome once its socket was found writable or in error: 0 when made, else
// the error number (for NetErrorText).
int ConnectionError(std::intptr_t socket);

// Sends from `data`; the bytes sent, 0 when none can be sent now, -1 with `error` on failure.
std::ptrdiff_t SendSome(std::intptr_t socket, std::string_view data, std::string& error);

// Reads and lets go what waits; false with `error` when the peer closed or the connection failed.
bool DrainStream(std::intptr_t socket, std::string& error);

void CloseSocket(std::intptr_t socket);

// The system's words for an error number of the socket calls.
std::string NetErrorText(int error);
