// The link client through the in-process loopback, with faults injected at every step and
// replies broken on purpose.
#include "simlink/fsuipc_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/monitor.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/support/test_world.h"

namespace {

struct Record {
    std::uint32_t kind;
    std::uint32_t offset;
    std::uint32_t size;

    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& record, std::ostream* out) {
    *out << "{" << record.kind << ", 0x" << std::hex << record.offset << std::dec << ", "
         << record.size << "}";
}

// Goes through memcpy because a record may begin at an unaligned position: behind two 20-byte
// reads and a 2-byte write the next word is at 40 + 12 + 2 = 54. The caller keeps position + 4
// inside the buffer; nothing is checked here.
std::uint32_t WordAt(const std::uint8_t* buffer, std::uint32_t position) {
    std::uint32_t word;
    std::memcpy(&word, buffer + position, sizeof word);
    return word;
}

void SetWordAt(std::uint8_t* buffer, std::uint32_t position, std::uint32_t word) {
    std::memcpy(buffer + position, &word, sizeof word);
}

// The records of a batch as the simulator side sees them.
std::vector<Record> RecordsOf(const std::uint8_t* buffer) {
    std::vector<Record> records;
    std::uint32_t position = 0;
    while (WordAt(buffer, position) == 1 || WordAt(buffer, position) == 2) {
        const Record record{WordAt(buffer, position), WordAt(buffer, position + 4),
                            WordAt(buffer, position + 8)};
        records.push_back(record);
        // A read has 16 header bytes (kind, offset, size, destination number), a write 12, as it
        // carries no destination. Two 4-byte reads therefore start at 0 and 20, and the record
        // after them at 40.
        position += (record.kind == 1 ? 16 : 12) + record.size;
    }
    return records;
}

// A read destination with guard bytes on both sides: the client must write into `value` only.
struct Guarded {
    static constexpr std::uint8_t Pattern = 0xA5;
    std::uint8_t before[32];
    std::uint32_t value;
    std::uint8_t after[32];

    Guarded() { std::memset(this, Pattern, sizeof *this); }
    bool GuardsIntact() const {
        for (std::size_t i = 0; i < sizeof before; ++i) {
            if (before[i] != Pattern || after[i] != Pattern) {
                return false;
            }
        }
        return true;
    }
    bool Untouched() const {
        std::uint32_t pattern;
        std::memset(&pattern, Pattern, sizeof pattern);
        return GuardsIntact() && value == pattern;
    }
};

// Makes the third read of the hostile-reply batch (at 40) a write record whose data runs up to
// `at`, and puts there a read record of 4 bytes for the third destination, its data the value
// the other reads get where it fits in the buffer.
void MoveThirdReadTo(std::uint8_t* buffer, std::uint32_t size, std::uint32_t at) {
    SetWordAt(buffer, 40, 2);
    // The write's 12 header bytes at 40 put its data at 52, so with at - 52 data bytes the next
    // record begins exactly at `at`. The largest `at` the tests pass is size - 16, where the 16
    // header bytes written below still end inside the buffer.
    SetWordAt(buffer, 48, at - 52);
    SetWordAt(buffer, at, 1);
    SetWordAt(buffer, at + 4, 0x3304);
    SetWordAt(buffer, at + 8, 4);
    SetWordAt(buffer, at + 12, 3);
    // With at = size - 20 the data takes the last four bytes and is written. With size - 19 it
    // would end one byte past the buffer, so this helper has to leave it out.
    if (at + 20 <= size) {
        SetWordAt(buffer, at + 16, 0x19980005);
    }
}

class LinkTest : public TestWorld {
  protected:
    void PokeWord(std::uint32_t offset, std::uint32_t value) {
        PokeOffset(standIn, offset, &value, sizeof value);
    }
    void ExpectNothingHeld() const {
        EXPECT_EQ(simLink.m_buffer, nullptr);
        EXPECT_EQ(simLink.m_mapping, nullptr);
        EXPECT_EQ(simLink.m_nameAtom, 0);
        EXPECT_EQ(loopback.atomsLive, 0u);
        EXPECT_EQ(loopback.mappingsLive, 0u);
        EXPECT_EQ(loopback.viewsLive, 0u);
    }
};

// The word at 0x3308 carries the check pattern 0xFADE in its high half and the simulator version
// in its low half, so 0xFADE1234 gives 0x1234. With both versions there at once, one exchange and
// one 100 ms wait are enough.
TEST_F(LinkTest, OpenHandshakesOnceAndKeepsTheSimulatorVersionNumber) {
    PokeWord(0x3308, 0xFADE1234);
    ASSERT_TRUE(simLink.Open());
    EXPECT_EQ(simLink.m_resultCode, ResultOk);
    EXPECT_EQ(simLink.m_fsuipcVersion, 0x19980005u);
    EXPECT_EQ(simLink.m_simVersion, 0x1234u);
    EXPECT_EQ(loopback.exchanges, 1u);
    EXPECT_EQ(virtualPlatform.sleptMs, 100u);
    EXPECT_EQ(standIn.clientVersion, 1004);
    EXPECT_EQ(simLink.m_writePos, simLink.m_buffer);
    ASSERT_EQ(loopback.atomNames.size(), 1u);
    EXPECT_EQ(loopback.atomNames[0], L"FsasmLib:IPC:1234:1");
}

// The link opened and closed again and again (a simulator that keeps failing the handshake)
// never runs out of atoms; a fresh start begins with the first atom again.
TEST_F(LinkTest, OpensAgainAndAgainWithoutRunningOutOfAtoms) {
    ASSERT_TRUE(simLink.Open());
    const std::uint16_t first = simLink.m_nameAtom;
    simLink.Close();
    // Windows string atoms run from 0xC000 to 0xFFFF, 0x4000 of them. With the open above, this
    // loop makes 0x4001 opens, one more than there are atoms, so an atom left behind by each Close
    // would show.
    for (int round = 1; round <= 0x4000; ++round) {
        ASSERT_TRUE(simLink.Open()) << "round " << round << ", result " << simLink.m_resultCode;
        simLink.Close();
    }
    ResetLoopback();
    loopback.standIn = &standIn;
    ASSERT_TRUE(simLink.Open());
    EXPECT_EQ(simLink.m_nameAtom, first);
}

TEST_F(LinkTest, OpenOnAnOpenLinkLeavesItAndItsQueueAlone) {
    ASSERT_TRUE(simLink.Open());
    std::uint32_t version = 0;
    ASSERT_TRUE(simLink.Read(0x3304, 4, &version));
    std::uint8_t* const buffer = simLink.m_buffer;
    std::uint8_t* const writePos = simLink.m_writePos;

    EXPECT_FALSE(simLink.Open());
    EXPECT_EQ(simLink.m_resultCode, ResultOpen);
    EXPECT_EQ(simLink.m_buffer, buffer);
    EXPECT_EQ(simLink.m_writePos, writePos);
    EXPECT_EQ(loopback.atomsAdded, 1u);
    EXPECT_EQ(loopback.atomsLive, 1u);
    EXPECT_TRUE(simLink.Process());
    EXPECT_EQ(version, 0x19980005u);
}

// 0x19980005 is the lowest FSUIPC version accepted, and the high half of the other word must be
// 0xFADE: the same digits in the low half do not count. A version failure has its own result code
// when the window class is FS98MAIN.
TEST_F(LinkTest, VersionCheckByWindowClass) {
    const struct {
        const char* name;
        const wchar_t* windowClass;
        std::uint32_t fsuipcVersion;
        std::uint32_t simVersion;
        std::uint32_t result;
    } cases[] = {
        {"UIPCMAIN, good versions", L"UIPCMAIN", 0x19980005, 0xFADE000A, ResultOk},
        {"FS98MAIN, good versions", L"FS98MAIN", 0x19980005, 0xFADE000A, ResultOk},
        {"highest FSUIPC version", L"UIPCMAIN", 0xFFFFFFFF, 0xFADEFFFF, ResultOk},
        {"FSUIPC version one too low", L"UIPCMAIN", 0x19980004, 0xFADE000A, ResultVersion},
        {"same with FS98MAIN", L"FS98MAIN", 0x19980004, 0xFADE000A, ResultWrongVersionFs98},
        {"no check pattern", L"UIPCMAIN", 0x19980005, 0xFADF000A, ResultVersion},
        {"pattern in the low half", L"FS98MAIN", 0x19980005, 0x0000FADE, ResultWrongVersionFs98},
        {"another window class only", L"FSX", 0x19980005, 0xFADE000A, ResultNoFs},
    };
    for (const auto& c : cases) {
        ResetProgramState();
        ResetLoopback();
        loopback.standIn = &standIn;
        loopback.windowClass = c.windowClass;
        PokeWord(0x3304, c.fsuipcVersion);
        PokeWord(0x3308, c.simVersion);
        EXPECT_EQ(simLink.Open(), c.result == ResultOk) << c.name;
        EXPECT_EQ(simLink.m_resultCode, c.result) << c.name;
        if (c.result == ResultOk) {
            EXPECT_EQ(simLink.m_simVersion, c.simVersion & 0xFFFF) << c.name;
        } else {
            ExpectNothingHeld();
        }
    }
}

TEST_F(LinkTest, NoSimulatorWindowTakesNoNameNumber) {
    loopback.standIn = nullptr;
    EXPECT_FALSE(simLink.Open());
    EXPECT_EQ(simLink.m_resultCode, ResultNoFs);
    EXPECT_FALSE(simLink.Open());
    EXPECT_EQ(loopback.atomsAdded, 0u);
    ExpectNothingHeld();

    loopback.standIn = &standIn;
    ASSERT_TRUE(simLink.Open());
    ASSERT_EQ(loopback.atomNames.size(), 1u);
    EXPECT_EQ(loopback.atomNames[0], L"FsasmLib:IPC:1234:1");
}

// The name number is taken before the atom is asked for, so a failed atom already uses up 1 and
// the next open gets 2, while a failed message registration leaves 1 free. A mapping that already
// exists is refused with the same code as one that cannot be created.
TEST_F(LinkTest, EachOpenFailureReleasesWhatItTook) {
    const struct {
        const char* name;
        void (*inject)(LoopbackFaults&);
        std::uint32_t result;
        bool nameNumberTaken;
    } cases[] = {
        {"register message", [](LoopbackFaults& f) { f.failRegisterMessage = true; },
         ResultRegisterMessage, false},
        {"atom", [](LoopbackFaults& f) { f.failAtom = true; }, ResultAtom, true},
        {"create mapping", [](LoopbackFaults& f) { f.failCreateMapping = true; }, ResultMapping,
         true},
        {"mapping already existed", [](LoopbackFaults& f) { f.mappingAlreadyExists = true; },
         ResultMapping, true},
        {"map view", [](LoopbackFaults& f) { f.failMapView = true; }, ResultView, true},
    };
    for (const auto& c : cases) {
        ResetProgramState();
        ResetLoopback();
        loopback.standIn = &standIn;
        c.inject(loopback.faults);
        EXPECT_FALSE(simLink.Open()) << c.name;
        EXPECT_EQ(simLink.m_resultCode, c.result) << c.name;
        if (c.nameNumberTaken) {  // past the atom the failure closes the link
            EXPECT_EQ(simLink.m_serverWnd, nullptr) << c.name;
        }
        EXPECT_EQ(simLink.m_ipcMessage, 0u) << c.name;
        ExpectNothingHeld();
        EXPECT_EQ(loopback.sends, 0u) << c.name;

        // Only the faults are cleared. The program state stays as the failure left it, so this
        // open shows both that the link recovers and which name number comes next.
        loopback.faults = LoopbackFaults{};
        ASSERT_TRUE(simLink.Open()) << c.name;
        EXPECT_EQ(loopback.atomNames.back(),
                  c.nameNumberTaken ? L"FsasmLib:IPC:1234:2" : L"FsasmLib:IPC:1234:1")
            << c.name;
    }
}

// With both versions zero Open makes five passes, 100 ms each, and then gives up with a version
// code, since the exchanges themselves worked. The tamper hook changes nothing here: it serves to
// record each batch.
TEST_F(LinkTest, ClientVersionIsWrittenInTheFirstPassOnly) {
    PokeWord(0x3304, 0);
    PokeWord(0x3308, 0);
    std::vector<std::vector<Record>> batches;
    loopback.faults.tamperReply = [&batches](std::uint8_t* buffer, std::uint32_t) {
        batches.push_back(RecordsOf(buffer));
    };
    EXPECT_FALSE(simLink.Open());
    EXPECT_EQ(simLink.m_resultCode, ResultWrongVersionFs98);
    EXPECT_EQ(loopback.exchanges, 5u);
    EXPECT_EQ(virtualPlatform.sleptMs, 500u);
    const std::vector<Record> first = {{1, 0x3304, 4}, {1, 0x3308, 4}, {2, 0x330A, 2}};
    const std::vector<Record> later = {{1, 0x3304, 4}, {1, 0x3308, 4}};
    ASSERT_EQ(batches.size(), 5u);
    EXPECT_EQ(batches[0], first);
    for (std::size_t pass = 1; pass < batches.size(); ++pass) {
        EXPECT_EQ(batches[pass], later) << "pass " << pass + 1;
    }
    ExpectNothingHeld();
}

TEST_F(LinkTest, HandshakeEndsAtTheFirstPassThatReadsBothVersions) {
    PokeWord(0x3304, 0);
    // The count already includes the exchange whose reply is being changed. The word set during
    // the third exchange comes too late for that reply, so the fourth pass is the first to read
    // it: 4 exchanges, 4 * 100 ms.
    loopback.faults.tamperReply = [this](std::uint8_t*, std::uint32_t) {
        if (loopback.exchanges == 3) {
            PokeWord(0x3304, 0x19980005);  // FSUIPC has come up after the third exchange
        }
    };
    ASSERT_TRUE(simLink.Open());
    EXPECT_EQ(loopback.exchanges, 4u);
    EXPECT_EQ(virtualPlatform.sleptMs, 400u);
}

TEST_F(LinkTest, HandshakeFailureKeepsTheCodeOfTheFailingCall) {
    loopback.faults.failingSends = 9;
    loopback.faults.sendError = 1460;
    EXPECT_FALSE(simLink.Open());
    EXPECT_EQ(simLink.m_resultCode, ResultSendFailedWithError);
    ExpectNothingHeld();
}

// A batch must hold its records and the 4-byte word that ends it within BatchLimit. A read adds 16
// + 4 bytes to its size, hence the exact fit of BatchLimit - 20, and a write 12 + 4. A 4-byte read
// queued before takes another 20, which gives BatchLimit - 40 and BatchLimit - 36.
TEST_F(LinkTest, BatchBoundOf0x7F00) {
    ASSERT_TRUE(simLink.Open());
    std::vector<std::uint8_t> big(BatchLimit);
    // The two wrapping cases catch a bound computed in 32 bits. The read's 0xFFFFFFEB plus 20
    // queued, 16 header and 4 end bytes is 0x100000013, which would shrink to 19 and look small
    // enough. The write's 0xFFFFFFEF plus 20, 12 and 4 gives the same sum.
    const struct {
        const char* name;
        bool read;
        std::uint32_t queuedFirst;  // size of a read queued before, 0 for none
        std::uint32_t size;
        bool accepted;
    } cases[] = {
        {"read, exact fit", true, 0, BatchLimit - 20, true},
        {"read, one byte more", true, 0, BatchLimit - 19, false},
        {"read behind a read, exact fit", true, 4, BatchLimit - 40, true},
        {"read behind a read, one byte more", true, 4, BatchLimit - 39, false},
        {"read of the largest size", true, 0, 0xFFFFFFFF, false},
        {"read that would wrap 32 bits", true, 4, 0xFFFFFFFF - 20, false},
        {"write, exact fit", false, 0, BatchLimit - 16, true},
        {"write, one byte more", false, 0, BatchLimit - 15, false},
        {"write behind a read, exact fit", false, 4, BatchLimit - 36, true},
        {"write of the largest size", false, 4, 0xFFFFFFFF, false},
        {"write that would wrap 32 bits", false, 4, 0xFFFFFFFF - 16, false},
    };
    for (const auto& c : cases) {
        std::uint32_t first = 0;
        if (c.queuedFirst != 0) {
            ASSERT_TRUE(simLink.Read(0x3304, c.queuedFirst, &first));
        }
        std::uint8_t* const writePos = simLink.m_writePos;
        const bool accepted = c.read ? simLink.Read(0, c.size, big.data())
                                     : simLink.Write(0x6000, c.size, big.data());
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(simLink.m_resultCode, c.accepted ? ResultOk : ResultTooBig) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(simLink.m_writePos, writePos)
                << c.name << ": a refused record queues nothing";
        }
        // The link stays open over all cases, so each one has to drain what it queued. An empty
        // queue is skipped, as Process would fail on it with ResultNoData.
        if (simLink.m_writePos != simLink.m_buffer) {
            EXPECT_TRUE(simLink.Process()) << c.name;
        }
        if (c.queuedFirst != 0) {
            EXPECT_EQ(first, 0x19980005u) << c.name << ": the batch before is intact";
        }
    }
}

TEST_F(LinkTest, ReadWithoutDestinationOrSizeIsQueuedAndSkipped) {
    ASSERT_TRUE(simLink.Open());
    Guarded sizeZero;
    std::uint32_t simVersion = 0;
    ASSERT_TRUE(simLink.Read(0x3304, 4, nullptr));
    ASSERT_TRUE(simLink.Read(0x3304, 0, &sizeZero.value));
    ASSERT_TRUE(simLink.Read(0x3308, 4, &simVersion));
    EXPECT_TRUE(simLink.Process());
    EXPECT_TRUE(sizeZero.Untouched());
    EXPECT_EQ(simVersion, 0xFADE000Au);
}

TEST_F(LinkTest, UnknownKindEndsTheWalkWithEarlierReadsDelivered) {
    ASSERT_TRUE(simLink.Open());
    std::uint32_t first = 0;
    Guarded second;
    Guarded third;
    ASSERT_TRUE(simLink.Read(0x3304, 4, &first));
    ASSERT_TRUE(simLink.Read(0x3308, 4, &second.value));
    ASSERT_TRUE(simLink.Read(0x3308, 4, &third.value));
    loopback.faults.tamperReply = [](std::uint8_t* buffer, std::uint32_t) {
        // 20 is the kind word of the second record. A record of unknown kind has no known length,
        // so the walk cannot find the third one even though its bytes are whole. Process still
        // reports ResultOk, so a true result does not prove that every read was delivered.
        SetWordAt(buffer, 20, 7);
    };
    EXPECT_TRUE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultOk);
    EXPECT_EQ(first, 0x19980005u);
    EXPECT_TRUE(second.Untouched());
    EXPECT_TRUE(third.Untouched());
    EXPECT_EQ(WordAt(simLink.m_buffer, 20), 0u) << "the unknown kind is overwritten with 0";
}

// Process tries at most nine times and waits 100 ms after each failed try, the ninth included:
// nine failures cost 900 ms, eight failures and a success 800 ms. The send error decides between
// the two codes, 0 giving ResultSendFailed. A batch that fails is dropped, not kept for the next
// Process.
TEST_F(LinkTest, FailedSendsDropTheBatch) {
    const struct {
        unsigned failingSends;
        std::uint32_t error;
        std::uint32_t result;
    } cases[] = {
        {9, 0, ResultSendFailed},
        {9, 1460, ResultSendFailedWithError},
        {8, 1460, ResultOk},  // the ninth try gets through
    };
    for (const auto& c : cases) {
        simLink.Close();
        ResetLoopback();
        loopback.standIn = &standIn;
        ASSERT_TRUE(simLink.Open());
        const unsigned sendsBefore = loopback.sends;
        const std::uint64_t sleptBefore = virtualPlatform.sleptMs;
        Guarded version;
        ASSERT_TRUE(simLink.Read(0x3304, 4, &version.value));
        loopback.faults.failingSends = c.failingSends;
        loopback.faults.sendError = c.error;

        EXPECT_EQ(simLink.Process(), c.result == ResultOk);
        EXPECT_EQ(simLink.m_resultCode, c.result);
        EXPECT_EQ(loopback.sends - sendsBefore, 9u);
        EXPECT_EQ(virtualPlatform.sleptMs - sleptBefore, 100u * c.failingSends);
        if (c.result == ResultOk) {
            EXPECT_EQ(version.value, 0x19980005u);
        } else {
            EXPECT_TRUE(version.Untouched());
        }
        EXPECT_FALSE(simLink.Process()) << "the queue is empty afterwards";
        EXPECT_EQ(simLink.m_resultCode, ResultNoData);
        EXPECT_NE(simLink.m_buffer, nullptr) << "a failed exchange does not close the link";
    }
}

TEST_F(LinkTest, AnswerOtherThanOneDeliversNothing) {
    ASSERT_TRUE(simLink.Open());
    Guarded version;
    ASSERT_TRUE(simLink.Read(0x3304, 4, &version.value));
    loopback.faults.answer = 0;
    EXPECT_FALSE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultNotProcessed);
    EXPECT_TRUE(version.Untouched());
    EXPECT_FALSE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultNoData);
}

TEST_F(LinkTest, ClosedLinkRefusesAndCloseIsHarmless) {
    simLink.Close();  // never opened
    std::uint32_t value = 0;
    EXPECT_FALSE(simLink.Read(0x3304, 4, &value));
    EXPECT_EQ(simLink.m_resultCode, ResultNotOpen);
    EXPECT_FALSE(simLink.Write(0x330A, 2, &value));
    EXPECT_EQ(simLink.m_resultCode, ResultNotOpen);
    EXPECT_FALSE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultNotOpen);

    ASSERT_TRUE(simLink.Open());
    ASSERT_TRUE(simLink.Read(0x3304, 4, &value));
    // m_writePos, m_fsuipcVersion and the result code keep their values through Close, so they do
    // not tell whether the link is open. The old m_writePos points into the released buffer and is
    // only compared here, not followed.
    std::uint8_t* const writePos = simLink.m_writePos;
    simLink.Close();
    simLink.Close();
    ExpectNothingHeld();
    EXPECT_EQ(simLink.m_resultCode, ResultOk) << "Close leaves the result code";
    EXPECT_EQ(simLink.m_writePos, writePos);
    EXPECT_EQ(simLink.m_fsuipcVersion, 0x19980005u);
    EXPECT_FALSE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultNotOpen);
    EXPECT_TRUE(simLink.Open()) << "open again after Close";
}

TEST_F(LinkTest, EmptyBatchSendsNothing) {
    ASSERT_TRUE(simLink.Open());
    const unsigned sends = loopback.sends;
    EXPECT_FALSE(simLink.Process());
    EXPECT_EQ(simLink.m_resultCode, ResultNoData);
    EXPECT_EQ(loopback.sends, sends);
}

// A broken or hostile simulator side rewrites the reply: whatever it writes, the client copies
// only into what its own batch queued, with the size queued, and reads nothing beyond the buffer.
TEST_F(LinkTest, HostileRepliesCannotMisdirectTheCopy) {
    // Batch layout: three reads of 4 bytes at 0, 20 and 40; destination words 1, 2 and 3.
    const struct {
        // In each read the size is at +8 and the destination number, counted from 1 within the
        // batch, at +12. A size other than the one queued is not delivered, and it also shifts the
        // walk: size 8 in the first read puts the next record at 24, where the offset 0x3304 is no
        // known kind, and size 2 puts it at 18, in the middle of the data.
        const char* name;
        void (*tamper)(std::uint8_t* buffer, std::uint32_t size);
        // Which of the three reads must arrive. A number served once is not served again: with 1
        // in the first and the second record, the first wins. Where the size runs to the last byte
        // it is size - 36, as the data starts at 20 + 16 = 36; the next record would begin at the
        // buffer's end, where nothing may be read.
        bool delivered[3];
    } cases[] = {
        {"untouched reply", [](std::uint8_t*, std::uint32_t) {}, {true, true, true}},
        {"destination word beyond the batch",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 12, 4); },
         {false, true, true}},
        {"destination word of the largest value",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 12, 0xFFFFFFFF); },
         {false, true, true}},
        {"destination word of an earlier batch",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 12, 5); },
         {false, true, true}},
        {"destination word set to zero",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 12, 0); },
         {false, true, true}},
        {"two records aimed at one destination",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 32, 1); },
         {true, false, true}},
        {"size grown: the walk goes astray, nothing is misdirected",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 8, 8); },
         {false, false, false}},
        {"size shrunk",
         [](std::uint8_t* b, std::uint32_t) { SetWordAt(b, 8, 2); },
         {false, false, false}},
        {"size running past the buffer",
         [](std::uint8_t* b, std::uint32_t size) { SetWordAt(b, 28, size); },
         {true, false, false}},
        {"size running to the last byte",
         [](std::uint8_t* b, std::uint32_t size) { SetWordAt(b, 28, size - 20 - 16); },
         {true, false, false}},
        {"read record ending at the buffer's last byte",
         [](std::uint8_t* b, std::uint32_t size) { MoveThirdReadTo(b, size, size - 20); },
         {true, true, true}},
        {"read record's data running one byte past the buffer",
         [](std::uint8_t* b, std::uint32_t size) { MoveThirdReadTo(b, size, size - 19); },
         {true, true, false}},
        {"read record's data starting at the buffer's end",
         [](std::uint8_t* b, std::uint32_t size) { MoveThirdReadTo(b, size, size - 16); },
         {true, true, false}},
        {"no terminator: write records to the end, the last one cut",
         [](std::uint8_t* b, std::uint32_t size) {
             // 60 is the word that ends the batch, behind three reads of 20 bytes. Overwriting it
             // makes the walk run on to the end of the buffer, where the kind of the last record
             // may fit but not its 12 header bytes, hence the two separate bounds.
             for (std::uint32_t at = 60; at + 4 <= size; at += 12) {
                 SetWordAt(b, at, 2);
                 if (at + 12 <= size) {
                     SetWordAt(b, at + 8, 0);
                 }
             }
         },
         {true, true, true}},
        {"no terminator: reads to the end, aimed at the batch",
         [](std::uint8_t* b, std::uint32_t size) {
             for (std::uint32_t at = 60; at + 4 <= size; at += 4) {
                 SetWordAt(b, at, 1);  // kind 1, size 1, destination 1: every word a record
             }
         },
         {true, true, true}},
    };
    for (const auto& c : cases) {
        simLink.Close();
        ResetLoopback();
        loopback.standIn = &standIn;
        ASSERT_TRUE(simLink.Open());
        // An earlier batch with more reads, so that its destination words exist.
        std::uint32_t earlier[5];
        // Five reads number their destinations 1 to 5. The next batch has three, so a number 4 or
        // 5 left in the client's table from here would lead the copy to `earlier`.
        for (std::uint32_t& word : earlier) {
            ASSERT_TRUE(simLink.Read(0x3304, 4, &word));
        }
        ASSERT_TRUE(simLink.Process());

        Guarded reads[3];
        for (Guarded& read : reads) {
            ASSERT_TRUE(simLink.Read(0x3304, 4, &read.value));
        }
        // Set after the earlier batch, so that only the reply to the three guarded reads is
        // changed. Process returns true in all cases, because a broken reply limits what is
        // delivered and not the result.
        loopback.faults.tamperReply = c.tamper;
        EXPECT_TRUE(simLink.Process()) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(reads[i].GuardsIntact()) << c.name << ", read " << i;
            if (c.delivered[i]) {
                EXPECT_EQ(reads[i].value, 0x19980005u) << c.name << ", read " << i;
            } else {
                EXPECT_TRUE(reads[i].Untouched()) << c.name << ", read " << i;
            }
        }
    }
}

TEST_F(LinkTest, ScatteredKindWordsNeverEscapeTheBatch) {
    // A fixed seed makes a failing round repeat on the next run. The low bits of such a generator
    // repeat after few steps, the lowest one every second step, so the shift drops eight of them.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    ASSERT_TRUE(simLink.Open());
    for (int round = 0; round < 200; ++round) {
        Guarded reads[4];
        for (std::uint32_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(simLink.Read(0x3304 + i, 4, &reads[i].value));
        }
        loopback.faults.tamperReply = [&next](std::uint8_t* buffer, std::uint32_t size) {
            for (std::uint32_t at = 0; at + 4 <= size; at += 4) {
                const std::uint32_t pick = next() % 8;
                // Six of the eight entries are small fixed values that can pass for kinds, sizes
                // or destination numbers, and the last lies in 0 to 5. Wholly random words would
                // mostly end the walk at the first record. Both next() calls run whichever entry
                // is picked, so each word uses three numbers.
                const std::uint32_t words[] = {1, 2, 1, 4, 8, 16, next(), next() % 6};
                SetWordAt(buffer, at, words[pick]);
            }
        };
        EXPECT_TRUE(simLink.Process());
        for (const Guarded& read : reads) {
            ASSERT_TRUE(read.GuardsIntact()) << "round " << round;
        }
    }
}

}  // namespace
