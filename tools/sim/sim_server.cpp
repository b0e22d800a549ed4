#include "tools/sim/sim_server.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/ipc_transport.h"

namespace {

constexpr std::uint32_t SharedBufferBytes = 0x8000;
constexpr const char* IpcMessageName = "FsasmLib:IPC";
constexpr int AnswerTimeoutMs = 2000;

void Note(const SimServer& server, const std::string& text) {
    if (server.onNote) {
        server.onNote(text);
    }
}

// Clears the name along with the view, so that Answer can tell from the two together whether a
// mapping may be used again.
void Unmap(SimClient& client) {
    if (client.view != nullptr) {
        munmap(client.view, SharedBufferBytes);
    }
    client.view = nullptr;
    client.bufferName.clear();
}

// The answer a window gives: 1 for a batch carried out, 0 for anything it cannot take.
std::uint32_t Answer(SimServer& server, SimClient& client, const IpcRequest& request) {
    if (request.message != IpcMessageName || request.lParam != 0) {
        return 0;
    }
    // The mapping outlives the request and is replaced only when the client names another buffer.
    // After a failed attempt the view is null, so the next request tries again.
    if (client.view == nullptr || client.bufferName != request.bufferName) {
        Unmap(client);
        std::string error;
        client.view = MapClientBuffer(request.bufferName, SharedBufferBytes, error);
        if (client.view == nullptr) {
            Note(server, "request refused: " + error);
            return 0;
        }
        client.bufferName = request.bufferName;
    }
    if (server.beforeAnswer) {
        server.beforeAnswer();
    }
    return static_cast<std::uint32_t>(AnswerBatch(*server.standIn, client.view, SharedBufferBytes));
}

// Serves the whole requests received so far; false when the client must be dropped.
bool ServeClient(SimServer& server, SimClient& client) {
    char bytes[4096];
    for (;;) {
        const ssize_t got = recv(client.fd, bytes, sizeof bytes, 0);
        if (got > 0) {
            client.inbox.append(bytes, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means the client closed, and is tested first because errno counts only after
        // a negative result. EAGAIN means that the non-blocking socket is drained.
        if (got == 0 || errno != EAGAIN) {
            return false;
        }
        break;
    }
    IpcRequest request;
    for (;;) {
        const TakeResult taken = TakeRequest(client.inbox, request);
        if (taken == TakeResult::Incomplete) {
            return true;
        }
        if (taken == TakeResult::Malformed) {
            Note(server, "malformed request: client dropped");
            return false;
        }
        const std::uint32_t answer = Answer(server, client, request);
        const std::uint8_t wire[IpcAnswerBytes] = {
            static_cast<std::uint8_t>(answer), static_cast<std::uint8_t>(answer >> 8),
            static_cast<std::uint8_t>(answer >> 16), static_cast<std::uint8_t>(answer >> 24)};
        // A partly written answer would put the stream out of step, so the client is dropped.
        if (WriteAll(client.fd, wire, sizeof wire, MonotonicMs() + AnswerTimeoutMs) !=
            sizeof wire) {
            return false;
        }
    }
}

void Accept(SimServer& server) {
    const int fd = accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (!PeerIsSameUser(fd)) {
        close(fd);
        Note(server, "a client of another user was turned away");
        return;
    }
    server.clients.push_back({fd, {}, {}, nullptr});
    Note(server, "client connected");
}

}  // namespace

bool OpenServer(SimServer& server, const std::string& className, std::string& error) {
    if (!WindowSocketPath(className, server.socketPath, error)) {
        return false;
    }
    // Must come before the unlink, which would otherwise take the path from a running server.
    if (const int other = ConnectWindow(server.socketPath); other >= 0) {
        close(other);
        error = "another simulator already serves " + className + " at " + server.socketPath;
        return false;
    }
    unlink(server.socketPath.c_str());  // left by a server that died
    server.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, server.socketPath.c_str(), server.socketPath.size() + 1);
    // chmod precedes listen, so no connection can be made while the mode is still wider.
    if (server.listenFd < 0 ||
        bind(server.listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(server.socketPath.c_str(), 0600) != 0 || listen(server.listenFd, 8) != 0) {
        // Composed before CloseServer, whose calls may change errno.
        error = "cannot listen at " + server.socketPath + ": " + std::strerror(errno);
        CloseServer(server);
        return false;
    }
    return true;
}

bool ServeOnce(SimServer& server, int wakeFd, int timeoutMs) {
    std::vector<pollfd> waits;
    // Slot 0 is the listener, 1 the wake descriptor, and i + 2 client i. poll skips a negative
    // descriptor and leaves its revents zero.
    waits.push_back({server.listenFd, POLLIN, 0});
    waits.push_back({wakeFd, POLLIN, 0});
    for (const SimClient& client : server.clients) {
        waits.push_back({client.fd, POLLIN, 0});
    }
    if (poll(waits.data(), waits.size(), timeoutMs) <= 0) {
        return false;
    }
    // Clients first: a connection that came with this wake-up is served on the next one.
    for (std::size_t i = server.clients.size(); i-- > 0;) {
        // Going from the last client down, an erase shifts only those already visited, so i + 2
        // still fits the rest.
        if (waits[i + 2].revents != 0 && !ServeClient(server, server.clients[i])) {
            Unmap(server.clients[i]);
            close(server.clients[i].fd);
            server.clients.erase(server.clients.begin() + static_cast<std::ptrdiff_t>(i));
            Note(server, "client gone");
        }
    }
    if (waits[0].revents != 0) {
        Accept(server);
    }
    return wakeFd >= 0 && waits[1].revents != 0;
}

void CloseServer(SimServer& server) {
    for (SimClient& client : server.clients) {
        Unmap(client);
        close(client.fd);
    }
    server.clients.clear();
    // With no listener opened here, the path may be another server's and is left alone.
    if (server.listenFd >= 0) {
        close(server.listenFd);
        unlink(server.socketPath.c_str());
    }
    server.listenFd = -1;
}
