// The link client's reply walk: whatever the other side leaves in the shared buffer after one of
// the program's real batches, and whatever it answers, through the in-process loopback.
//
// Input: which batch (byte 0: the connection handshake, the aircraft sample, the touchdown
// vertical speed, a callout and an on-screen message), whether the answer is replaced (byte 1,
// low bit) and by what (bytes 2-9), where the reply bytes land in the buffer (bytes 10-11), then
// the reply bytes, written over the buffer from there once the stand-in has answered.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/monitor.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/aircraft_sample.h"
#include "simlink/fsuipc_client.h"
#include "standin/sim_standin.h"

namespace {

constexpr std::size_t HeaderBytes = 12;

SimStandIn standIn;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) {
        return 0;
    }
    const std::uint8_t batch = data[0] % 4;
    const bool replaceAnswer = (data[1] & 1) != 0;
    std::uint64_t answer;
    std::memcpy(&answer, data + 2, sizeof answer);
    const std::uint32_t at = (data[10] | std::uint32_t{data[11]} << 8) % SharedBufferSize;
    const std::uint8_t* reply = data + HeaderBytes;
    const std::size_t replySize = std::min<std::size_t>(size - HeaderBytes, SharedBufferSize - at);

    ResetProgramState();
    ResetVirtualPlatform();
    ResetLoopback();
    InitStandIn(standIn);
    loopback.standIn = &standIn;
    const auto tamper = [&](std::uint8_t* buffer, std::uint32_t bufferSize) {
        if (bufferSize != SharedBufferSize) {
            __builtin_trap();
        }
        std::memcpy(buffer + at, reply, replySize);
    };
    const auto breakReplies = [&] {
        loopback.faults.tamperReply = tamper;
        if (replaceAnswer) {
            loopback.faults.answer = static_cast<std::uintptr_t>(answer);
        }
    };

    if (batch == 0) {
        breakReplies();
        simLink.Open();
    } else if (simLink.Open()) {
        linkConnected = true;
        breakReplies();
        if (batch == 1) {
            SampleAircraftState();
        } else if (batch == 2) {
            ReadTouchdownVerticalSpeed();
        } else {
            PlayCallout("/sounds/Approaching.wav", 1);
            ShowSimMessage("Landing report");
        }
    }
    if (simLink.m_buffer != nullptr &&
        (simLink.m_writePos != simLink.m_buffer || simLink.m_readCount != 0)) {
        __builtin_trap();  // every batch was handed over
    }
    ResetProgramState();
    if (loopback.atomsLive != 0 || loopback.mappingsLive != 0 || loopback.viewsLive != 0) {
        __builtin_trap();
    }
    return 0;
}
