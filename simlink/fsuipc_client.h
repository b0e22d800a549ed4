// The client side of the simulator's inter-process protocol: one registered window message and
// one named shared buffer holding a batch of read and write records.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

constexpr std::uint32_t SharedBufferSize = 0x8000;
constexpr std::uint32_t BatchLimit = 0x7F00;  // a batch and its terminator end within this
constexpr std::uint32_t ClientVersion = 1004;

class CFSUIPC {
  public:
    virtual ~CFSUIPC();

    bool Open();
    void Close();
    bool Read(std::uint32_t offset, std::uint32_t size, void* destination);
    bool Write(std::uint32_t offset, std::uint32_t size, const void* source);
    bool Process();

    std::uint32_t m_resultCode = 0;
    PlatformHandle m_serverWnd = nullptr;
    std::uint32_t m_ipcMessage = 0;
    std::uint16_t m_nameAtom = 0;
    PlatformHandle m_mapping = nullptr;
    std::uint8_t* m_buffer = nullptr;
    std::uint8_t* m_writePos = nullptr;
    std::uint32_t m_fsuipcVersion = 0;
    std::uint32_t m_simVersion = 0;
    std::uint32_t m_clientVersion = ClientVersion;

    // Where the reads of the batch being queued go. A read record carries an index into this
    // table (1-based; 0 for no destination), never an address, so that the other process can
    // make Process write only into what this batch asked for.
    struct ReadDestination {
        void* address;
        std::uint32_t size;
    };
    static constexpr std::uint32_t MaxReadsPerBatch = BatchLimit / 16;
    std::array<ReadDestination, MaxReadsPerBatch> m_readDestinations{};
    std::uint32_t m_readCount = 0;
};

// Result codes of m_resultCode.
enum : std::uint32_t {
    ResultOk = 0,
    ResultOpen = 1,
    ResultNoFs = 2,
    ResultRegisterMessage = 3,
    ResultAtom = 4,
    ResultMapping = 5,
    ResultView = 6,
    ResultVersion = 7,
    ResultNotOpen = 9,
    ResultNoData = 10,
    ResultSendFailed = 11,
    ResultSendFailedWithError = 12,
    ResultNotProcessed = 13,
    ResultWrongVersionFs98 = 14,
    ResultTooBig = 15,
};

// The one link to the simulator.
extern CFSUIPC simLink;

// Resets the counter that makes each shared buffer's name unique (program start).
void ResetBufferNameCounter();
