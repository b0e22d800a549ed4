// The link's transport on Linux, for tarvik and tarvik-sim: a simulator window is a Unix socket in
// the user's runtime folder, a message a small frame naming the shared buffer, the buffer a POSIX
// shared-memory object. Same user only; no window messages, no system-wide atoms.
#pragma once

#include <cstdint>
#include <string>

// The per-user runtime folder: $XDG_RUNTIME_DIR when set, else /tmp/tarvik-USER (created 0700).
// Either must be a real folder owned by this user with no access for anyone else; otherwise
// false with `error` saying why.
bool RuntimeFolder(std::string& folder, std::string& error);

// Where the window of `className` listens: the runtime folder's "tarvik-CLASS.socket".
bool WindowSocketPath(const std::string& className, std::string& path, std::string& error);

// A connected stream socket to the window listening at `socketPath` (see WindowSocketPath), or
// -1 when none is listening there (or the one listening belongs to another user). Non-blocking,
// close-on-exec.
int ConnectWindow(const std::string& socketPath);

// Whether the process at the other end of the connected socket runs as this user.
bool PeerIsSameUser(int socket);

// The name of the POSIX shared-memory object that holds the buffer of this name.
std::string SharedMemoryName(const std::string& bufferName);

// The server's side of a shared buffer: maps the existing object named for `bufferName` when it
// is a plain object of this user, unreachable by others, of at least `size` bytes. Null with
// `error` otherwise. Unmap with munmap(view, size).
std::uint8_t* MapClientBuffer(const std::string& bufferName, std::uint32_t size,
                              std::string& error);

// One window message on the wire: a 16-byte header (message name length, buffer name length,
// both 32-bit, and the 64-bit lParam, little-endian) followed by the two names.
struct IpcRequest {
    std::string message;     // the registered message's name, "FsasmLib:IPC"
    std::string bufferName;  // the name the atom (wParam) stands for
    std::int64_t lParam = 0;
};

constexpr std::uint32_t MaxIpcNameBytes = 1024;
constexpr std::size_t IpcAnswerBytes = 4;

std::string EncodeRequest(const IpcRequest& request);

enum class TakeResult { Incomplete, Taken, Malformed };

// Takes the first whole request off the front of `inbox`.
TakeResult TakeRequest(std::string& inbox, IpcRequest& request);

// Writes all of `size` bytes to the non-blocking socket, waiting at most until `deadlineMs`
// (CLOCK_MONOTONIC milliseconds). Returns the bytes written; errno is set when fewer.
std::size_t WriteAll(int socket, const void* data, std::size_t size, std::int64_t deadlineMs);

// Milliseconds of CLOCK_MONOTONIC.
std::int64_t MonotonicMs();

// For each process on the link (tarvik, and the simulator side): blocks SIGINT, SIGTERM and
// SIGHUP and returns a descriptor that becomes readable when one of them comes, so that the
// process ends through its normal shut-down; and ignores SIGPIPE, so that a reader of its output
// that goes away does not end it past its shut-down.
int ClosingSignalFd();
