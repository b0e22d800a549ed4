// The simulator stand-in: answers the program's batches in the simulator's place from a 64 KiB
// offset space, and receives the program's outputs (sound requests and on-screen messages).
// Portable: the replay tool and the tests host it in-process (platform/loopback), tarvik-sim
// and the Windows stand-in host it as a server process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct SimEvent {
    enum class Kind {
        Sound,    // a sound request: `id` and the written path in `text`
        Message,  // an on-screen message: `text`
        Error,    // something received that is not well-formed: what, in `text`
    };
    Kind kind;
    std::int32_t id = 0;
    std::string text;
};

// The name of a requested sound: the file name of the written path without its folder and
// ".wav" (the callout's name).
std::string SoundName(const std::string& path);

// The fields the program writes its texts into: a text must end with a zero inside its field.
constexpr std::uint32_t SoundPathFieldSize = 0x4400 - 0x4208;
constexpr std::uint32_t MessageFieldSize = 0x3480 - 0x3380;

struct SimStandIn {
    std::array<std::uint8_t, 0x10000> offsets{};
    std::function<void(const SimEvent&)> onEvent;  // each output as it is received
    // The version number the program last wrote at 0x330A. That write lands inside the version
    // word read at 0x3308, which keeps its value: a later connection must still pass the check.
    std::uint16_t clientVersion = 0;
};

// Puts the stand-in in its start state: all offsets zero except version words that pass the
// program's check.
void InitStandIn(SimStandIn& standIn);

// Reads and writes a little-endian value in the offset space.
void PokeOffset(SimStandIn& standIn, std::uint32_t offset, const void* data, std::size_t size);
void PeekOffset(const SimStandIn& standIn, std::uint32_t offset, void* data, std::size_t size);

// The aircraft's title at offset 0x3D00, as the simulator serves it: a text of up to 256 bytes,
// ended by a zero when shorter (a longer title is cut to 256 bytes, with no zero).
constexpr std::uint32_t AircraftTitleOffset = 0x3D00;
constexpr std::uint32_t AircraftTitleFieldSize = 256;
void ServeAircraftTitle(SimStandIn& standIn, const std::string& title);

// Carries out the batch of records in `buffer` (of `size` bytes), as the simulator side does
// when the program's message arrives, and returns the answer to the message (1: processed).
std::uintptr_t AnswerBatch(SimStandIn& standIn, std::uint8_t* buffer, std::size_t size);
