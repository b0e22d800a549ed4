// The simulator's window on Linux: serves the link protocol for a stand-in over the window socket
// of the platform/linux transport, to any number of clients of this user, one request at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standin/sim_standin.h"

struct SimClient {
    int fd = -1;
    std::string inbox;       // bytes received, not yet a whole request
    std::string bufferName;  // of the mapped buffer
    std::uint8_t* view = nullptr;
};

struct SimServer {
    SimStandIn* standIn = nullptr;
    std::string socketPath;
    int listenFd = -1;
    std::vector<SimClient> clients;
    // Runs before each request is answered (the flight player sets the aircraft here).
    std::function<void()> beforeAnswer;
    // Told of each client that comes or goes, and of each request refused.
    std::function<void(const std::string&)> onNote;
};

// Listens as the window of `className`. A stale socket left by a server that died is replaced;
// one that still answers means another server runs: false with `error`.
bool OpenServer(SimServer& server, const std::string& className, std::string& error);

// Waits at most `timeoutMs` (-1: no limit) for traffic and serves what came. Returns true when
// `wakeFd` (ignored when negative) became readable.
bool ServeOnce(SimServer& server, int wakeFd, int timeoutMs);

// Closes every connection and removes the socket.
void CloseServer(SimServer& server);
