// The Linux transport of the link and the client's primitives over it, against a scripted window
// of our own in a thread: framing, the runtime folder's checks, answers that come too late, a
// window that goes away, and shared buffers that are not ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ipc_transport.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the client's window and buffer primitives in the same process as a scripted window, so both
// ends of the link are checked together. Each fixture test gets a fresh runtime folder through
// XDG_RUNTIME_DIR. ScriptWindow listens before its thread starts, so a client may connect at once.
// The thread appends what it reads to `received`, which has no lock: a test reads it after joining
// `window`. Atoms and shared memory outlive a single test, so each test gives back what it took.
class Transport : public ::testing::Test {
  protected:
    // The variable belongs to the whole process and TearDown does not restore it, so it is set
    // again for every test, also after the one that unsets it.
    void SetUp() override {
        char scratch[] = "/tmp/tarvik-transport-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why `scratch` is a writable array
        // and not a pointer to a literal.
        ASSERT_NE(mkdtemp(scratch), nullptr);  // made 0700
        runtime = scratch;
        setenv("XDG_RUNTIME_DIR", scratch, 1);
    }

    // The thread is joined first: it still uses `listener` and `received`, and destroying a
    // joinable std::thread ends the program.
    void TearDown() override {
        if (window.joinable()) {
            window.join();
        }
        if (listener >= 0) {
            close(listener);
        }
        fs::remove_all(runtime);
    }

    // The socket of a window of class "FS98MAIN", bound but not yet listening.
    void BindWindowSocket() {
        std::string path;
        std::string error;
        ASSERT_TRUE(WindowSocketPath("FS98MAIN", path, error)) << error;
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The extra byte copies the terminating null of the path.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bind creates the socket file, but connections are refused until listen is called.
        // NoWindowWhenNobodyListens relies on that gap.
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    // A window that takes one connection and answers each request it reads with the next of
    // `answers`, after the matching delay; it hangs up after the last one.
    void ScriptWindow(std::vector<std::uint32_t> answers, std::vector<int> delaysMs) {
        BindWindowSocket();
        // From here the kernel queues a connection even if the thread has not reached accept yet.
        ASSERT_EQ(listen(listener, 1), 0);
        // The two vectors are captured by value because the parameters are gone once ScriptWindow
        // returns, while the thread runs on.
        window = std::thread([this, answers, delaysMs] {
            const int client = accept(listener, nullptr, nullptr);
            std::string inbox;
            IpcRequest request;
            for (std::size_t i = 0; i < answers.size(); ++i) {
                // A stream keeps no message borders: one read may bring part of a request, or the
                // end of one and the start of the next. Whatever is left over stays in `inbox` for
                // the next round.
                while (TakeRequest(inbox, request) != TakeResult::Taken) {
                    char bytes[256];
                    const ssize_t got = read(client, bytes, sizeof bytes);
                    // Zero means the client hung up and a negative value is an error; either ends
                    // the script with answers unused.
                    if (got <= 0) {
                        close(client);
                        return;
                    }
                    inbox.append(bytes, static_cast<std::size_t>(got));
                }
                // Recorded before the delay, so a request is kept even when its answer comes too
                // late for the client.
                received.push_back(request);
                std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[i]));
                // An answer is four bare bytes in the machine's own byte order, with no frame and
                // nothing to tell which request it belongs to.
                const std::uint32_t answer = answers[i];
                if (write(client, &answer, sizeof answer) != sizeof answer) {
                    break;
                }
            }
            close(client);
        });
    }

    fs::path runtime;
    // -1 means no socket is open, and TearDown then closes nothing.
    int listener = -1;
    std::thread window;
    std::vector<IpcRequest> received;
};

// A request leaves the inbox only when it is whole. Incomplete and malformed input both keep every
// byte, so the caller can append to the first and must give up on the second by the result alone.
TEST(RequestFrame, TakesWholeRequestsOnly) {
    const std::string frame = EncodeRequest({"FsasmLib:IPC", "FsasmLib:IPC:1A:1", 0});
    struct Case {
        const char* name;
        std::string inbox;
        TakeResult result;
        std::size_t left;  // bytes left in the inbox afterwards
    };
    // The length is little-endian in the first two bytes: 0x01 + 0x04 * 256 = 1025. The rest of
    // the frame stays valid, so the length is the one reason to refuse it.
    std::string tooLong = frame;
    tooLong[0] = '\x01';
    tooLong[1] = '\x04';  // 1025 bytes of message name
    const Case cases[] = {
        {"empty", "", TakeResult::Incomplete, 0},
        {"half a header", frame.substr(0, 8), TakeResult::Incomplete, 8},
        {"header without the names", frame.substr(0, 20), TakeResult::Incomplete, 20},
        {"one whole request", frame, TakeResult::Taken, 0},
        {"a request and half the next", frame + frame.substr(0, 5), TakeResult::Taken, 5},
        {"a name over the limit", tooLong, TakeResult::Malformed, tooLong.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TakeRequest removes what it takes, so it works on a copy of the constant case.
        std::string inbox = c.inbox;
        IpcRequest request;
        EXPECT_EQ(TakeRequest(inbox, request), c.result);
        EXPECT_EQ(inbox.size(), c.left);
        if (c.result == TakeResult::Taken) {
            EXPECT_EQ(request.message, "FsasmLib:IPC");
            EXPECT_EQ(request.bufferName, "FsasmLib:IPC:1A:1");
            EXPECT_EQ(request.lParam, 0);
        }
    }
}

TEST_F(Transport, RuntimeFolderMustBePrivate) {
    std::string folder;
    std::string error;
    EXPECT_TRUE(RuntimeFolder(folder, error)) << error;
    EXPECT_EQ(folder, runtime.string());

    chmod(runtime.c_str(), 0755);
    EXPECT_FALSE(RuntimeFolder(folder, error));
    EXPECT_NE(error.find("0700"), std::string::npos) << error;

    // Made private again, so that the link is the only thing left to object to in the next check.
    chmod(runtime.c_str(), 0700);
    const fs::path link = runtime.string() + "-link";
    fs::create_directory_symlink(runtime, link);
    setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_FALSE(RuntimeFolder(folder, error)) << "a link may lead anywhere";
    // The link lies beside the runtime folder, not in it, so TearDown would not remove it.
    fs::remove(link);

    // Without XDG_RUNTIME_DIR a folder of the user's own under /tmp.
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(RuntimeFolder(folder, error)) << error;
    EXPECT_EQ(folder.rfind("/tmp/tarvik-", 0), 0u);
    struct stat info {};
    // lstat does not follow a link, so the mode is that of the entry itself.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Transport, NoWindowWhenNobodyListens) {
    EXPECT_EQ(FindTopLevelWindow(L"FS98MAIN"), nullptr);
    // A socket file left by a simulator that died is no window either.
    BindWindowSocket();
    // Closing the socket does not delete its file, which leaves just what a dead process leaves
    // behind.
    close(listener);
    // Keeps TearDown from closing the same descriptor number twice.
    listener = -1;
    EXPECT_EQ(FindTopLevelWindow(L"FS98MAIN"), nullptr);
}

// The first send gives up after 100 ms while its answer 7 is due at 300 ms. The second send
// therefore meets 7 first and has to pass over it to reach 9, which works only if the client
// remembers that one answer is still owed.
TEST_F(Transport, LateAnswerIsSkippedByTheNextSend) {
    ScriptWindow({7, 9}, {300, 0});
    PlatformHandle found = FindTopLevelWindow(L"FS98MAIN");
    ASSERT_NE(found, nullptr);
    const std::uint32_t message = RegisterIpcMessage(L"FsasmLib:IPC");
    const std::uint16_t atom = AddGlobalAtom(L"FsasmLib:IPC:99:1");
    ASSERT_NE(message, 0u);
    ASSERT_NE(atom, 0);

    std::uintptr_t result = 0;
    EXPECT_FALSE(SendMessageWithTimeout(found, message, atom, 0, 100, result));
    EXPECT_EQ(LastErrorCode(), static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_TRUE(WindowExists(found)) << "a window that answers late is still there";
    ASSERT_TRUE(SendMessageWithTimeout(found, message, atom, 0, 2000, result));
    EXPECT_EQ(result, 9u) << "the answer to the first request (7) came late and was skipped";

    // Both requests are in `received` once the thread has ended. The window got the buffer's name,
    // although the client passed an atom number.
    window.join();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, "FsasmLib:IPC");
    EXPECT_EQ(received[1].bufferName, "FsasmLib:IPC:99:1");
    DeleteGlobalAtom(atom);
}

// As in the system's atom table, a deleted atom's number is given again: a program that opens
// and closes its link for ever never runs out of atoms, and only 16384 live ones fill the table.
TEST(Atoms, NumbersOfDeletedAtomsComeRoundAgain) {
    // 0x4001 rounds are one more than the 0x4000 numbers from 0xC000 to 0xFFFF, so the last round
    // fails if deleted numbers are not reused.
    for (int round = 0; round < 0x4001; ++round) {
        const std::uint16_t atom = AddGlobalAtom(L"FsasmLib:IPC:1:1");
        ASSERT_GE(atom, 0xC000) << "round " << round;
        DeleteGlobalAtom(atom);
    }
    std::vector<std::uint16_t> held;
    // Adding the same name again takes a new number each time, so this loop fills the table and
    // ends at 0. The count below holds only if no earlier test left an atom behind.
    for (std::uint16_t atom = AddGlobalAtom(L"a"); atom != 0; atom = AddGlobalAtom(L"a")) {
        held.push_back(atom);
    }
    EXPECT_EQ(held.size(), 0x4000u);
    EXPECT_EQ(LastErrorCode(), static_cast<std::uint32_t>(ENOSPC));
    DeleteGlobalAtom(held[100]);
    // In a full table the number just freed is the only one to give, so the result is certain.
    EXPECT_EQ(AddGlobalAtom(L"b"), held[100]);
    // held[100] now stands for "b", so this loop frees that one too.
    for (const std::uint16_t atom : held) {
        DeleteGlobalAtom(atom);
    }
}

TEST_F(Transport, WindowThatWentAwayFailsEverySend) {
    ScriptWindow({1}, {0});
    PlatformHandle found = FindTopLevelWindow(L"FS98MAIN");
    ASSERT_NE(found, nullptr);
    const std::uint32_t message = RegisterIpcMessage(L"FsasmLib:IPC");
    std::uintptr_t result = 0;
    ASSERT_TRUE(SendMessageWithTimeout(found, message, 0, 0, 2000, result));
    EXPECT_EQ(result, 1u);
    // Without this wait the next send could still find the connection open.
    window.join();  // it hung up

    // Three sends that each waited out their 2000 ms would take 6 s; the limit of 1 s shows that
    // none of them waits.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(SendMessageWithTimeout(found, message, 0, 0, 2000, result));
        EXPECT_NE(LastErrorCode(), 0u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a gone window answers at once";
    EXPECT_FALSE(WindowExists(found));
}

TEST_F(Transport, ExistingBufferIsReportedAndLeftAlone) {
    // The process id keeps test programs running at the same time off each other's buffers.
    const std::wstring name = L"FsasmLib:IPC:TEST:" + std::to_wstring(getpid());
    const std::string file = "/dev/shm" + SharedMemoryName(WideToNarrow(name));
    // Starts as true, so the check for false proves that the call set it.
    bool existed = true;
    PlatformHandle ours = CreateSharedMapping(name.c_str(), 0x8000, existed);
    ASSERT_NE(ours, nullptr);
    EXPECT_FALSE(existed);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0x8000);
    std::uint8_t* view = MapSharedView(ours);
    ASSERT_NE(view, nullptr);
    // The last byte of the 0x8000, so reading it back through the server's view shows that both
    // map the whole buffer.
    view[0x7FFF] = 0x5A;

    PlatformHandle again = CreateSharedMapping(name.c_str(), 0x8000, existed);
    EXPECT_TRUE(existed);
    // Only the handle that created the buffer removes its name; this one merely reported it.
    CloseSharedMapping(again);
    EXPECT_TRUE(fs::exists(file)) << "closing the report of an existing buffer removed it";

    std::string error;
    std::uint8_t* serverView = MapClientBuffer(WideToNarrow(name), 0x8000, error);
    ASSERT_NE(serverView, nullptr) << error;
    EXPECT_EQ(serverView[0x7FFF], 0x5A);
    munmap(serverView, 0x8000);

    UnmapSharedView(view);
    CloseSharedMapping(ours);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Transport, ServerRefusesBuffersOthersCouldReachOrTooSmall) {
    struct Case {
        const char* name;
        mode_t mode;
        off_t size;
        bool mapped;
    };
    const Case cases[] = {
        {"private and whole", 0600, 0x8000, true},
        {"readable by others", 0644, 0x8000, false},
        {"writable by the group", 0620, 0x8000, false},
        {"too small", 0600, 0x7FFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bufferName = "FsasmLib:IPC:TEST:" + std::to_string(getpid());
        const std::string object = SharedMemoryName(bufferName);
        // O_EXCL makes a leftover object fail the test instead of lending it an old mode or size.
        const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // The mode given to shm_open is cut by the umask: with 022, 0620 would become 0600. fchmod
        // sets it exactly.
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        std::string error;
        std::uint8_t* view = MapClientBuffer(bufferName, 0x8000, error);
        EXPECT_EQ(view != nullptr, c.mapped) << error;
        if (view != nullptr) {
            munmap(view, 0x8000);
        }
        close(fd);
        // The next case creates the same name with O_EXCL, so it must be gone by then.
        shm_unlink(object.c_str());
    }
}

}  // namespace
