// The Linux transport as the simulator's window reads it: any bytes a client sends over the
// window socket (request frames, and the buffer names in them, which the server checks before it
// maps anything), served by the real server of tarvik-sim in a private runtime folder.
//
// Input: the bytes the client sends. "PPPPPPPP" in them stands for this process's id in 8
// hexadecimal digits, so that a frame can name the buffers made here: "FsasmLib:IPC:PPPPPPPP:1"
// is a client's real buffer holding a batch, ":2" one too small, ":3" one others can read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/ipc_transport.h"
#include "standin/sim_standin.h"
#include "tools/sim/sim_server.h"

namespace {

constexpr std::uint32_t BufferBytes = 0x8000;
constexpr const char* Placeholder = "PPPPPPPP";

struct World {
    std::string folder;
    std::string pid;  // 8 hexadecimal digits
    std::string bufferNames[3];
    std::uint8_t* batch = nullptr;  // the client's view of its real buffer
    SimStandIn standIn;
    SimServer server;
};

World* world = nullptr;

void MakeBuffer(const std::string& name, std::uint32_t size, mode_t mode) {
    const int fd = shm_open(SharedMemoryName(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || fchmod(fd, mode) != 0 || ftruncate(fd, size) != 0) {
        std::perror("shared buffer");
        std::abort();
    }
    if (size == BufferBytes && mode == 0600) {
        void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            std::abort();
        }
        world->batch = static_cast<std::uint8_t*>(view);
    }
    close(fd);
}

void TearDown() {
    CloseServer(world->server);
    for (const std::string& name : world->bufferNames) {
        shm_unlink(SharedMemoryName(name).c_str());
    }
    rmdir(world->folder.c_str());
}

void SetUp() {
    world = new World;
    char folder[] = "/tmp/tarvik-fuzz-transport-XXXXXX";  // made 0700
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    world->folder = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08X", static_cast<unsigned>(getpid()) & 0xFFFFFFFFu);
    world->pid = pid;
    const mode_t modes[3] = {0600, 0600, 0644};
    const std::uint32_t sizes[3] = {BufferBytes, 16, BufferBytes};
    for (int i = 0; i < 3; ++i) {
        world->bufferNames[i] = "FsasmLib:IPC:" + world->pid + ":" + std::to_string(i + 1);
        MakeBuffer(world->bufferNames[i], sizes[i], modes[i]);
    }
    InitStandIn(world->standIn);
    world->server.standIn = &world->standIn;
    std::string error;
    if (!OpenServer(world->server, "FUZZ", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    std::atexit(TearDown);
}

// A frame taken off the front is exactly the encoding of what was taken.
void CheckFraming(std::string inbox) {
    for (;;) {
        const std::string before = inbox;
        IpcRequest request;
        const TakeResult taken = TakeRequest(inbox, request);
        if (taken != TakeResult::Taken) {
            if (inbox != before) {
                __builtin_trap();
            }
            return;
        }
        const std::string frame = EncodeRequest(request);
        if (before.compare(0, frame.size(), frame) != 0 ||
            before.size() - frame.size() != inbox.size()) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (world == nullptr) {
        SetUp();
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = bytes.find(Placeholder); at != std::string::npos;
         at = bytes.find(Placeholder, at + 8)) {
        bytes.replace(at, 8, world->pid);
    }
    CheckFraming(bytes);

    // The client's batch: a read of the version word, then the terminator.
    const std::uint32_t batch[5] = {1, 0x3304, 4, 0, 0};
    std::memset(world->batch, 0, BufferBytes);
    std::memcpy(world->batch, batch, sizeof batch);
    InitStandIn(world->standIn);

    SimServer& server = world->server;
    const int client = ConnectWindow(server.socketPath);
    if (client < 0) {
        __builtin_trap();
    }
    ServeOnce(server, -1, 0);  // accepts
    if (WriteAll(client, bytes.data(), bytes.size(), MonotonicMs() + 2000) != bytes.size()) {
        __builtin_trap();
    }
    ServeOnce(server, -1, 0);
    char answers[4096];
    while (recv(client, answers, sizeof answers, MSG_DONTWAIT) > 0) {
    }
    close(client);
    for (int i = 0; i < 3 && !server.clients.empty(); ++i) {
        ServeOnce(server, -1, 0);
    }
    if (!server.clients.empty()) {
        __builtin_trap();  // a client gone must be dropped
    }
    return 0;
}
