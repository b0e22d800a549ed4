/*
 * Queues read and write records in a shared memory buffer, hands the whole batch to the
 * simulator's window with one message, and copies the answers out of the same buffer. Open finds
 * the window, creates the buffer and then uses Read, Write and Process themselves for a version
 * handshake; Close releases whatever Open got. Read and Write only queue, so a read's destination
 * must stay valid until Process has returned. m_writePos and m_readCount describe the batch being
 * queued, and m_resultCode holds the outcome of the latest call other than Close.
 */
#include "simlink/fsuipc_client.h"

#include <cstdio>
#include <cstring>
#include <string>

CFSUIPC simLink;

namespace {

// Makes each shared buffer's name unique within the process.
std::uint32_t bufferNameCounter = 0;

// A read record is four words (kind, offset, size, destination word) followed by room for the
// answer; a write record is three words followed by its data. A zero word in the place of a kind
// ends the batch.
constexpr std::uint32_t KindRead = 1;
constexpr std::uint32_t KindWrite = 2;
constexpr std::uint32_t ReadHeaderSize = 16;
constexpr std::uint32_t WriteHeaderSize = 12;
constexpr std::uint32_t TerminatorSize = 4;
// When each try uses up its timeout, Process blocks its caller for 9 x (2000 + 100) ms, about 19
// seconds.
constexpr unsigned SendTries = 9;
constexpr unsigned SendTimeoutMs = 2000;
constexpr unsigned RetryPauseMs = 100;
constexpr unsigned HandshakePasses = 5;

// Copied bytewise because records are packed without padding: after a 2-byte write (12 + 2 bytes)
// the next header starts at an address that is not a multiple of four.
std::uint32_t LoadWord(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StoreWord(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

// Whether a record of `size` bytes plus the terminator still fits behind what is queued.
// Counted in 64 bits so that no size can wrap the sum.
bool FitsInBatch(std::uint64_t queued, std::uint64_t recordSize) {
    // BatchLimit is 32512, so an empty batch has room for one read of at most 32512 - 4 - 16 =
    // 32492 bytes.
    return queued + recordSize + TerminatorSize <= BatchLimit;
}

}  // namespace

void ResetBufferNameCounter() {
    bufferNameCounter = 0;
}

CFSUIPC::~CFSUIPC() {
    Close();
}

bool CFSUIPC::Open() {
    // The mapped buffer is the mark of an open link; a second Open leaves that link as it is.
    if (m_buffer != nullptr) {
        m_resultCode = ResultOpen;
        return false;
    }
    m_fsuipcVersion = 0;
    m_simVersion = 0;

    // Remembered only to choose the result code when the handshake gives unsuitable versions.
    bool fallbackClass = false;
    m_serverWnd = FindTopLevelWindow(L"UIPCMAIN");
    if (m_serverWnd == nullptr) {
        m_serverWnd = FindTopLevelWindow(L"FS98MAIN");
        fallbackClass = true;
    }
    if (m_serverWnd == nullptr) {
        m_resultCode = ResultNoFs;
        return false;
    }
    m_ipcMessage = RegisterIpcMessage(L"FsasmLib:IPC");
    if (m_ipcMessage == 0) {
        m_resultCode = ResultRegisterMessage;
        return false;
    }

    ++bufferNameCounter;
    char narrowName[64];
    // The process id keeps two programs apart, the counter two links in one program: the first
    // Open of process 0x1A2C gives "FsasmLib:IPC:1A2C:1".
    std::snprintf(narrowName, sizeof narrowName, "FsasmLib:IPC:%X:%X",
                  static_cast<unsigned>(CurrentProcessId()),
                  static_cast<unsigned>(bufferNameCounter));
    const std::wstring name(narrowName, narrowName + std::strlen(narrowName));

    // Process sends this atom with the message, which is how the other side learns the mapping's
    // name.
    m_nameAtom = AddGlobalAtom(name.c_str());
    if (m_nameAtom == 0) {
        m_resultCode = ResultAtom;
        Close();
        return false;
    }
    bool alreadyExisted = false;
    m_mapping = CreateSharedMapping(name.c_str(), SharedBufferSize, alreadyExisted);
    // A mapping that already existed belongs to somebody else's link, so it is given up instead of
    // shared.
    if (m_mapping == nullptr || alreadyExisted) {
        m_resultCode = ResultMapping;
        Close();
        return false;
    }
    m_buffer = MapSharedView(m_mapping);
    if (m_buffer == nullptr) {
        m_resultCode = ResultView;
        Close();
        return false;
    }
    m_writePos = m_buffer;
    m_readCount = 0;

    // Up to five passes, because the versions may still be zero in an early answer. The client
    // version is written in the first pass only. A failing call ends Open with the result code
    // that call set, which Close does not touch.
    for (unsigned pass = 1; pass <= HandshakePasses; ++pass) {
        if (m_fsuipcVersion != 0 && m_simVersion != 0) {
            break;
        }
        if (!Read(0x3304, 4, &m_fsuipcVersion) || !Read(0x3308, 4, &m_simVersion) ||
            (pass == 1 && !Write(0x330A, 2, &m_clientVersion)) || !Process()) {
            Close();
            return false;
        }
        PlatformSleep(RetryPauseMs);
    }

    // The high half must be 0xFADE and is then stripped, so 0xFADE0008 is kept as 8. Versions
    // still zero after the last pass fail here too.
    if (m_fsuipcVersion >= 0x19980005 && (m_simVersion & 0xFFFF0000) == 0xFADE0000) {
        m_simVersion &= 0x0000FFFF;
        m_resultCode = ResultOk;
        return true;
    }
    m_resultCode = fallbackClass ? ResultWrongVersionFs98 : ResultVersion;
    Close();
    return false;
}

// Each resource is tested and then cleared, so this works after a partly finished Open and when
// called twice. The view goes before its mapping.
void CFSUIPC::Close() {
    m_serverWnd = nullptr;
    m_ipcMessage = 0;
    if (m_nameAtom != 0) {
        DeleteGlobalAtom(m_nameAtom);
        m_nameAtom = 0;
    }
    if (m_buffer != nullptr) {
        UnmapSharedView(m_buffer);
        m_buffer = nullptr;
    }
    if (m_mapping != nullptr) {
        CloseSharedMapping(m_mapping);
        m_mapping = nullptr;
    }
}

bool CFSUIPC::Read(std::uint32_t offset, std::uint32_t size, void* destination) {
    if (m_buffer == nullptr) {
        m_resultCode = ResultNotOpen;
        return false;
    }
    // Every read takes at least its header, so a batch never holds more reads than the table.
    static_assert(MaxReadsPerBatch * ReadHeaderSize >= BatchLimit);
    if (!FitsInBatch(m_writePos - m_buffer, std::uint64_t{ReadHeaderSize} + size)) {
        m_resultCode = ResultTooBig;
        return false;
    }
    std::uint32_t destinationWord = 0;
    // A null destination gets word 0 and no table entry, and Process then skips its answer.
    if (destination != nullptr) {
        m_readDestinations[m_readCount] = {destination, size};
        destinationWord = ++m_readCount;
    }
    StoreWord(m_writePos, KindRead);
    StoreWord(m_writePos + 4, offset);
    StoreWord(m_writePos + 8, size);
    StoreWord(m_writePos + 12, destinationWord);
    // If the other side leaves this area unfilled, the destination receives zeros and not bytes of
    // an earlier batch.
    std::memset(m_writePos + ReadHeaderSize, 0, size);
    m_writePos += ReadHeaderSize + size;
    m_resultCode = ResultOk;
    return true;
}

bool CFSUIPC::Write(std::uint32_t offset, std::uint32_t size, const void* source) {
    if (m_buffer == nullptr) {
        m_resultCode = ResultNotOpen;
        return false;
    }
    if (!FitsInBatch(m_writePos - m_buffer, std::uint64_t{WriteHeaderSize} + size)) {
        m_resultCode = ResultTooBig;
        return false;
    }
    StoreWord(m_writePos, KindWrite);
    StoreWord(m_writePos + 4, offset);
    StoreWord(m_writePos + 8, size);
    if (size != 0) {
        std::memcpy(m_writePos + WriteHeaderSize, source, size);
    }
    m_writePos += WriteHeaderSize + size;
    m_resultCode = ResultOk;
    return true;
}

bool CFSUIPC::Process() {
    if (m_buffer == nullptr) {
        m_resultCode = ResultNotOpen;
        return false;
    }
    if (m_writePos == m_buffer) {
        m_resultCode = ResultNoData;
        return false;
    }
    // FitsInBatch kept these four bytes free. The queue is emptied before sending, so a batch that
    // fails is dropped and has to be queued again.
    StoreWord(m_writePos, 0);
    m_writePos = m_buffer;
    const std::uint32_t readCount = m_readCount;  // the batch is handed over from here on
    m_readCount = 0;

    std::uintptr_t answer = 0;
    bool sent = false;
    for (unsigned attempt = 0; attempt < SendTries && !sent; ++attempt) {
        sent =
            SendMessageWithTimeout(m_serverWnd, m_ipcMessage, m_nameAtom, 0, SendTimeoutMs, answer);
        if (!sent) {
            PlatformSleep(RetryPauseMs);
        }
    }
    if (!sent) {
        m_resultCode = LastErrorCode() != 0 ? ResultSendFailedWithError : ResultSendFailed;
        return false;
    }
    if (answer != 1) {
        m_resultCode = ResultNotProcessed;
        return false;
    }

    // The reply is written by another process: every size and destination word in it is checked
    // against the buffer's end and against what this batch queued before anything is copied.
    std::uint32_t position = 0;
    while (position + TerminatorSize <= SharedBufferSize) {
        std::uint8_t* record = m_buffer + position;
        const std::uint32_t kind = LoadWord(record);
        if (kind == 0) {
            break;
        }
        // The walk ends here, but answers already copied stay and the result is still ResultOk.
        if (kind != KindRead && kind != KindWrite) {
            StoreWord(record, 0);
            break;
        }
        const std::uint32_t headerSize = kind == KindRead ? ReadHeaderSize : WriteHeaderSize;
        if (SharedBufferSize - position < headerSize) {
            break;
        }
        const std::uint32_t size = LoadWord(record + 8);
        // Subtracting cannot wrap, since the header was just shown to fit; adding a huge size to
        // position could.
        if (size > SharedBufferSize - position - headerSize) {
            break;
        }
        if (kind == KindRead) {
            const std::uint32_t destinationWord = LoadWord(record + 12);
            if (destinationWord != 0 && size != 0 && destinationWord <= readCount) {
                const ReadDestination& destination = m_readDestinations[destinationWord - 1];
                // A size changed in the reply would overrun the destination or fill it partly, so
                // that answer is not copied.
                if (destination.size == size) {
                    std::memcpy(destination.address, record + ReadHeaderSize, size);
                }
            }
        }
        position += headerSize + size;
    }
    m_resultCode = ResultOk;
    return true;
}
