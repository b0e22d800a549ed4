// The link's primitives of the seam on Linux: window lookup, registered message, atoms, named
// mapping and blocking send over ipc_transport.h. Atoms and message ids are this process's own,
// not system-wide; only a window of this user is ever found.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

#include "platform/common/atom_numbers.h"
#include "platform/linux/ipc_transport.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"

namespace {

// A found window: the connection to its socket. An answer the program stopped waiting for (a
// time-out) still arrives later on the same stream; it is owed, and skipped on the next send.
struct Window {
    int fd = -1;
    unsigned owed = 0;
    std::uint8_t answer[IpcAnswerBytes] = {};
    std::size_t answerBytes = 0;  // of the answer being received
};

struct Mapping {
    std::string name;  // of the shared-memory object
    int fd = -1;
    bool owned = false;  // created by us, so ours to remove
};

struct Tables {
    std::map<std::wstring, std::unique_ptr<Window>> windows;  // by class
    std::map<std::uint32_t, std::string> messages;            // registered, by id
    std::map<std::uint16_t, std::string> atoms;
    std::map<std::uint8_t*, std::uint32_t> views;  // mapped, with their sizes
    std::uint32_t nextMessage = 0xC000;
    std::uint16_t nextAtom = FirstAtom;
    std::uint32_t lastError = 0;
};

// Lives for the whole process: the link object's destructor may still release handles at exit.
Tables& tables() {
    static Tables* instance = new Tables;
    return *instance;
}

bool Fail(int error) {
    tables().lastError = static_cast<std::uint32_t>(error);
    return false;
}

void Disconnect(Window& window) {
    if (window.fd >= 0) {
        close(window.fd);
    }
    window.fd = -1;
    window.owed = 0;
    window.answerBytes = 0;
}

// Receives one whole answer, waiting at most until the deadline.
bool ReceiveAnswer(Window& window, std::int64_t deadlineMs, std::uint32_t& answer) {
    while (window.answerBytes < IpcAnswerBytes) {
        const ssize_t got = recv(window.fd, window.answer + window.answerBytes,
                                 IpcAnswerBytes - window.answerBytes, 0);
        if (got > 0) {
            window.answerBytes += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            errno = ECONNRESET;  // the simulator went away
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return false;
        }
        const std::int64_t left = deadlineMs - MonotonicMs();
        pollfd wait{window.fd, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) {
            errno = ETIMEDOUT;
            return false;
        }
    }
    window.answerBytes = 0;
    answer = static_cast<std::uint32_t>(window.answer[0]) |
             static_cast<std::uint32_t>(window.answer[1]) << 8 |
             static_cast<std::uint32_t>(window.answer[2]) << 16 |
             static_cast<std::uint32_t>(window.answer[3]) << 24;
    return true;
}

// Reads a hexadecimal number off the front of `text`.
bool TakeHex(std::string_view& text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{}) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The process that made the shared buffer of this name in /dev/shm: exactly the name the link
// client gives its buffer, "FsasmLib:IPC:PID:N" (upper-case hexadecimal, no leading zeros), with
// a PID that can name one process. 0 for any other name.
pid_t BufferProcess(const std::string& name) {
    constexpr std::string_view Prefix = "FsasmLib:IPC:";
    std::string_view rest = name;
    unsigned pid = 0;
    unsigned counter = 0;
    if (!rest.starts_with(Prefix)) {
        return 0;
    }
    rest.remove_prefix(Prefix.size());
    if (!TakeHex(rest, pid) || !rest.starts_with(':')) {
        return 0;
    }
    rest.remove_prefix(1);
    if (!TakeHex(rest, counter) || !rest.empty() || pid == 0 || pid > INT_MAX) {
        return 0;
    }
    char written[64];
    std::snprintf(written, sizeof written, "FsasmLib:IPC:%X:%X", pid, counter);
    return name == written ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

void RemoveStaleBuffers() {
    DIR* folder = opendir("/dev/shm");
    if (folder == nullptr) {
        return;
    }
    const int folderFd = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const pid_t pid = BufferProcess(entry->d_name);
        struct stat info {};
        if (pid == 0 || pid == getpid() ||
            fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
            continue;
        }
        // Only a process that is certainly gone: EPERM is a live process of another user.
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            // Others cannot swap the object meanwhile: /dev/shm is sticky and it is ours.
            unlinkat(folderFd, entry->d_name, 0);
        }
    }
    closedir(folder);
}

PlatformHandle FindTopLevelWindow(const wchar_t* className) {
    std::unique_ptr<Window>& window = tables().windows[className];
    if (!window) {
        window = std::make_unique<Window>();
    }
    // Each look-up makes a fresh connection: a simulator started anew is a new window.
    Disconnect(*window);
    std::string path;
    std::string error;
    if (!WindowSocketPath(WideToNarrow(className), path, error)) {
        // Said once: without a usable runtime folder no simulator can ever be found.
        static bool told = false;
        if (!told) {
            std::fprintf(stderr, "tarvik: cannot look for the simulator: %s\n", error.c_str());
            told = true;
        }
        Fail(EACCES);
        return nullptr;
    }
    window->fd = ConnectWindow(path);
    if (window->fd < 0) {
        Fail(ENOENT);
        return nullptr;
    }
    return window.get();
}

// A window is its connection: it is dropped when the simulator hangs up (a send or an answer
// that finds the socket closed), not when an answer is only late.
bool WindowExists(PlatformHandle handle) {
    const auto* window = static_cast<const Window*>(handle);
    return window != nullptr && window->fd >= 0;
}

std::uint32_t RegisterIpcMessage(const wchar_t* name) {
    const std::string narrow = WideToNarrow(name);
    for (const auto& [id, registered] : tables().messages) {
        if (registered == narrow) {
            return id;
        }
    }
    const std::uint32_t id = tables().nextMessage++;
    tables().messages[id] = narrow;
    return id;
}

std::uint16_t AddGlobalAtom(const wchar_t* name) {
    const std::uint16_t atom = TakeAtomNumber(tables().atoms, tables().nextAtom);
    if (atom == 0) {
        Fail(ENOSPC);
        return 0;
    }
    tables().atoms[atom] = WideToNarrow(name);
    return atom;
}

void DeleteGlobalAtom(std::uint16_t atom) {
    tables().atoms.erase(atom);
}

PlatformHandle CreateSharedMapping(const wchar_t* name, std::uint32_t size, bool& alreadyExisted) {
    alreadyExisted = false;
    auto mapping = std::make_unique<Mapping>();
    mapping->name = SharedMemoryName(WideToNarrow(name));
    mapping->fd = shm_open(mapping->name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mapping->fd < 0) {
        if (errno != EEXIST) {
            Fail(errno);
            return nullptr;
        }
        // Someone else's object: reported, never touched or removed by our Close.
        alreadyExisted = true;
        return mapping.release();
    }
    mapping->owned = true;
    // The mode is set again because the umask may have taken bits off it.
    if (fchmod(mapping->fd, 0600) != 0 || ftruncate(mapping->fd, size) != 0) {
        Fail(errno);
        CloseSharedMapping(mapping.release());
        return nullptr;
    }
    return mapping.release();
}

std::uint8_t* MapSharedView(PlatformHandle handle) {
    const auto* mapping = static_cast<Mapping*>(handle);
    struct stat info {};
    if (mapping == nullptr || mapping->fd < 0 || fstat(mapping->fd, &info) != 0) {
        Fail(EBADF);
        return nullptr;
    }
    const auto size = static_cast<std::uint32_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->fd, 0);
    if (view == MAP_FAILED) {
        Fail(errno);
        return nullptr;
    }
    tables().views[static_cast<std::uint8_t*>(view)] = size;
    return static_cast<std::uint8_t*>(view);
}

void UnmapSharedView(std::uint8_t* view) {
    const auto found = tables().views.find(view);
    if (found != tables().views.end()) {
        munmap(view, found->second);
        tables().views.erase(found);
    }
}

void CloseSharedMapping(PlatformHandle handle) {
    const auto* mapping = static_cast<Mapping*>(handle);
    if (mapping == nullptr) {
        return;
    }
    if (mapping->fd >= 0) {
        close(mapping->fd);
    }
    if (mapping->owned) {
        shm_unlink(mapping->name.c_str());
    }
    delete mapping;
}

bool SendMessageWithTimeout(PlatformHandle handle, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, unsigned timeoutMs, std::uintptr_t& result) {
    auto* window = static_cast<Window*>(handle);
    if (window == nullptr || window->fd < 0) {
        return Fail(ENOTCONN);  // no such window (any more)
    }
    IpcRequest request;
    if (const auto found = tables().messages.find(message); found != tables().messages.end()) {
        request.message = found->second;
    }
    const auto atom = tables().atoms.find(static_cast<std::uint16_t>(wParam));
    if (wParam <= 0xFFFF && atom != tables().atoms.end()) {
        request.bufferName = atom->second;
    }
    request.lParam = lParam;

    const std::int64_t deadline = MonotonicMs() + timeoutMs;
    const std::string frame = EncodeRequest(request);
    const std::size_t written = WriteAll(window->fd, frame.data(), frame.size(), deadline);
    if (written != frame.size()) {
        const int error = errno;
        if (written == 0 && error == ETIMEDOUT) {
            return Fail(error);  // nothing sent: the stream is still whole
        }
        Disconnect(*window);  // half a frame, or the simulator went away
        return Fail(error);
    }
    ++window->owed;
    std::uint32_t answer = 0;
    while (window->owed > 0) {
        if (!ReceiveAnswer(*window, deadline, answer)) {
            const int error = errno;
            if (error != ETIMEDOUT) {
                Disconnect(*window);
            }
            return Fail(error);
        }
        --window->owed;  // the last one taken is the answer to this request
    }
    result = answer;
    return true;
}

std::uint32_t LastErrorCode() {
    return tables().lastError;
}

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}
