// The stand-in's request walk: any bytes in the shared buffer when the program's message
// arrives, in a buffer of exactly their size (so that a read past its end is caught) and in the
// real 32 KiB buffer with zeros behind them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "standin/sim_standin.h"

namespace {

constexpr std::size_t SharedBufferBytes = 0x8000;

SimStandIn standIn;

void Answer(std::uint8_t* buffer, std::size_t size) {
    InitStandIn(standIn);
    if (AnswerBatch(standIn, buffer, size) != 1) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    standIn.onEvent = [](const SimEvent& event) {
        if (event.kind == SimEvent::Kind::Sound) {
            SoundName(event.text);
        }
    };
    std::vector<std::uint8_t> exact(data, data + size);
    Answer(exact.data(), exact.size());

    static const auto shared = std::make_unique<std::uint8_t[]>(SharedBufferBytes);
    const std::size_t used = std::min(size, SharedBufferBytes);
    std::memcpy(shared.get(), data, used);
    std::memset(shared.get() + used, 0, SharedBufferBytes - used);
    Answer(shared.get(), SharedBufferBytes);
    return 0;
}
