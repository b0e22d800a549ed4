// The Linux transport of the simulator link: runtime folder, window sockets, request frames and
// the server's view of a shared buffer. No message loop and no windows: only what both ends of
// the link need to find and trust each other.
#include "platform/linux/ipc_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The two 4-byte name lengths and the 8-byte lParam that EncodeRequest writes; the names start at
// this offset.
constexpr std::size_t RequestHeaderBytes = 16;

// A folder only this user can reach: not a link, owned by us, no bits for group or others.
bool PrivateFolder(const std::string& folder, std::string& error) {
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails the S_ISDIR test below even when it
    // points to a good folder.
    if (lstat(folder.c_str(), &info) != 0) {
        error = "cannot reach the runtime folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Any group or other bit is enough to refuse: mode 0750 leaves 050 under the mask, 0700 leaves
    // 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        error = "the runtime folder " + folder +
                " must be a folder of this user that no one else can reach (mode 0700)";
        return false;
    }
    return true;
}

// A user without a passwd entry gets the number instead, so the fallback folder still has a name
// that differs per user.
std::string UserName() {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return std::to_string(geteuid());
}

// Appends the lowest byte first whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01
// 00 00.
void StoreLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Starts at the highest byte and shifts down to the lowest. The caller must have checked that `in`
// holds the bytes. Without the unsigned char cast a byte of 0x80 or more could be sign-extended
// and overwrite the bits above it.
std::uint64_t LoadLittle(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace

bool RuntimeFolder(std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        folder = runtime;
    } else {
        folder = "/tmp/tarvik-" + UserName();
        // A folder that is there already is accepted here, and mkdir does not change its owner or
        // mode; that is why PrivateFolder still has to judge it.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the runtime folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return PrivateFolder(folder, error);
}

bool WindowSocketPath(const std::string& className, std::string& path, std::string& error) {
    std::string folder;
    if (!RuntimeFolder(folder, error)) {
        return false;
    }
    path = folder + "/tarvik-" + className + ".socket";
    // An equal size is refused too, because the path needs one more byte for its terminating null.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    return true;
}

int ConnectWindow(const std::string& socketPath) {
    // Non-blocking matters to WriteAll and to the client's receive loop: both count on EAGAIN to
    // get to their poll and keep the deadline.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // A Unix socket connects at once or not at all; a full backlog (EAGAIN) counts as no window.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !PeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool PeerIsSameUser(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == geteuid();
}

std::string SharedMemoryName(const std::string& bufferName) {
    std::string name = "/" + bufferName;
    // Starts after the leading slash, which stays; "a/b" becomes "/a_b", since the object's name
    // cannot contain further slashes.
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] == '/') {
            name[i] = '_';
        }
    }
    return name;
}

std::uint8_t* MapClientBuffer(const std::string& bufferName, std::uint32_t size,
                              std::string& error) {
    const std::string name = SharedMemoryName(bufferName);
    const int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot open the shared buffer " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    void* view = MAP_FAILED;
    // The size is checked before mapping because touching pages past the end of the object would
    // raise SIGBUS.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size < static_cast<off_t>(size)) {
        error = "the shared buffer " + name + " is not a private buffer of this user of " +
                std::to_string(size) + " bytes";
    } else {
        view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            error = "cannot map the shared buffer " + name + ": " + std::strerror(errno);
        }
    }
    // The mapping stays valid without the descriptor.
    close(fd);
    return view == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(view);
}

// For example, "FsasmLib:IPC" (12 bytes) with "FsasmLib:IPC:1A2:1" (18 bytes) makes a frame of 16
// + 12 + 18 = 46 bytes.
std::string EncodeRequest(const IpcRequest& request) {
    std::string frame;
    StoreLittle(frame, request.message.size(), 4);
    StoreLittle(frame, request.bufferName.size(), 4);
    StoreLittle(frame, static_cast<std::uint64_t>(request.lParam), 8);
    return frame + request.message + request.bufferName;
}

// The inbox loses bytes only when a request is taken, so after Incomplete the caller can append
// what arrives next and call again. Further requests behind the first stay for later calls.
TakeResult TakeRequest(std::string& inbox, IpcRequest& request) {
    if (inbox.size() < RequestHeaderBytes) {
        return TakeResult::Incomplete;
    }
    const std::uint64_t messageBytes = LoadLittle(inbox, 0, 4);
    const std::uint64_t nameBytes = LoadLittle(inbox, 4, 4);
    // Checked before waiting for the rest, so a huge length is refused at once and a frame never
    // exceeds 16 + 2 * 1024 = 2064 bytes.
    if (messageBytes > MaxIpcNameBytes || nameBytes > MaxIpcNameBytes) {
        return TakeResult::Malformed;
    }
    const std::size_t total = RequestHeaderBytes + messageBytes + nameBytes;
    if (inbox.size() < total) {
        return TakeResult::Incomplete;
    }
    request.lParam = static_cast<std::int64_t>(LoadLittle(inbox, 8, 8));
    request.message = inbox.substr(RequestHeaderBytes, messageBytes);
    request.bufferName = inbox.substr(RequestHeaderBytes + messageBytes, nameBytes);
    inbox.erase(0, total);
    return TakeResult::Taken;
}

std::size_t WriteAll(int socket, const void* data, std::size_t size, std::int64_t deadlineMs) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t written = 0;
    while (written < size) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE. send
        // may take only part of the data; the loop goes on from there.
        const ssize_t got = send(socket, bytes + written, size - written, MSG_NOSIGNAL);
        if (got > 0) {
            written += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno != EAGAIN) {
            return written;
        }
        const std::int64_t left = deadlineMs - MonotonicMs();
        pollfd wait{socket, POLLOUT, 0};
        // The time left is tested first because poll would wait without limit on a negative
        // timeout. An interrupted poll returns -1, not 0, and simply leads to another send. The
        // count returned tells SendMessageWithTimeout whether the stream is still whole: 0 bytes
        // on a time-out keeps the connection, half a frame drops it.
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) {
            errno = ETIMEDOUT;
            return written;
        }
    }
    return written;
}

// Setting the system clock does not move this time, so deadlines hold. 12 s and 345678901 ns give
// 12345.
std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

int ClosingSignalFd() {
    sigset_t closing;
    sigemptyset(&closing);
    sigaddset(&closing, SIGINT);
    sigaddset(&closing, SIGTERM);
    sigaddset(&closing, SIGHUP);
    // The signals must be blocked for the descriptor to receive them; otherwise their default
    // action would end the process. Threads started later inherit this mask.
    sigprocmask(SIG_BLOCK, &closing, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // Reading this descriptor blocks while no signal is pending, so callers poll it first.
    return signalfd(-1, &closing, SFD_CLOEXEC);
}
