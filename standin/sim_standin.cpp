/*
 * Carries out batches of read and write records against a flat byte array that plays the
 * simulator's memory. AnswerBatch walks the buffer: reads are filled in inside the buffer itself,
 * writes go through WriteOffsets and then ActOnWrite, which turns writes to certain offsets into
 * events for onEvent. The host fills the same array through PokeOffset and ServeAircraftTitle,
 * which raise no events. InitStandIn must come before the first batch, or the version words read
 * as zero.
 */
#include "standin/sim_standin.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t KindRead = 1;
constexpr std::uint32_t KindWrite = 2;
constexpr std::uint32_t SoundTrigger = 0x4200;
constexpr std::uint32_t SoundId = 0x4204;
constexpr std::uint32_t SoundPath = 0x4208;
constexpr std::uint32_t MessageText = 0x3380;
constexpr std::uint32_t MessageControl = 0x32FA;
constexpr std::uint32_t FsuipcVersion = 0x3304;
constexpr std::uint32_t SimVersion = 0x3308;
constexpr std::uint32_t ClientVersion = 0x330A;
constexpr std::uint32_t FsuipcVersionValue = 0x19980005;
// Stored little-endian, the low half (10) lies at 0x3308 and 0xFADE at 0x330A, the very bytes a
// client version write hits.
constexpr std::uint32_t SimVersionValue = 0xFADE0000 | 10;  // the check pattern and FSX

// Copies instead of casting: after a record with an odd data length, the next one starts
// unaligned.
std::uint32_t LoadWord(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The sum is taken in 64 bits: in 32 bits, offset 0xFFFFFFFF with size 1 would wrap to 0 and pass.
bool InOffsetSpace(std::uint32_t offset, std::uint32_t size) {
    return std::uint64_t{offset} + size <= sizeof SimStandIn::offsets;
}

// Without a handler the event is dropped; calling an empty std::function would throw.
void Emit(SimStandIn& standIn, SimEvent event) {
    if (standIn.onEvent) {
        standIn.onEvent(event);
    }
}

// The text in a field of the offset space, if it ends with a zero inside the field.
bool FieldText(const SimStandIn& standIn, std::uint32_t offset, std::uint32_t fieldSize,
               std::string& text) {
    const auto* begin = reinterpret_cast<const char*>(standIn.offsets.data() + offset);
    const void* zero = std::memchr(begin, 0, fieldSize);
    if (zero == nullptr) {
        return false;
    }
    text.assign(begin, static_cast<const char*>(zero));
    return true;
}

bool Covers(std::uint32_t offset, std::uint32_t size, std::uint32_t target) {
    return offset <= target && target < std::uint64_t{offset} + size;
}

// A write of the program. The version words are read-only to it: the client version written at
// 0x330A is kept aside instead of landing in the simulator version word.
void WriteOffsets(SimStandIn& standIn, std::uint32_t offset, const std::uint8_t* data,
                  std::uint32_t size) {
    std::uint8_t* versions = standIn.offsets.data() + FsuipcVersion;
    std::uint8_t kept[8];
    // Saved before the copy, so that a write overlapping these 8 bytes anywhere can be undone
    // below.
    std::memcpy(kept, versions, sizeof kept);
    std::memcpy(standIn.offsets.data() + offset, data, size);
    // Both bytes must come in one write; half a version leaves clientVersion as it was.
    if (Covers(offset, size, ClientVersion) && Covers(offset, size, ClientVersion + 1)) {
        std::memcpy(&standIn.clientVersion, standIn.offsets.data() + ClientVersion,
                    sizeof standIn.clientVersion);
    }
    std::memcpy(versions, kept, sizeof kept);
}

// What the simulator side does when a write lands: play a sound, show a message.
void ActOnWrite(SimStandIn& standIn, std::uint32_t offset, std::uint32_t size) {
    // The id and path are taken from the offset space as it stands now, so they must be written
    // before the trigger or in the same write. The trigger is not reset: writing 1 again requests
    // the sound again.
    if (Covers(offset, size, SoundTrigger)) {
        std::uint32_t trigger = 0;
        PeekOffset(standIn, SoundTrigger, &trigger, sizeof trigger);
        if (trigger == 1) {
            SimEvent event{SimEvent::Kind::Sound, 0, {}};
            PeekOffset(standIn, SoundId, &event.id, sizeof event.id);
            if (!FieldText(standIn, SoundPath, SoundPathFieldSize, event.text)) {
                event = {SimEvent::Kind::Error, 0, "sound path not zero-terminated in its field"};
            }
            Emit(standIn, event);
        }
    }
    // Any value written here shows the message, even zero.
    if (Covers(offset, size, MessageControl)) {
        SimEvent event{SimEvent::Kind::Message, 0, {}};
        if (!FieldText(standIn, MessageText, MessageFieldSize, event.text)) {
            event = {SimEvent::Kind::Error, 0, "message text not zero-terminated in its field"};
        }
        Emit(standIn, event);
    }
}

}  // namespace

std::string SoundName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::string extension = ".wav";
    // The match is case-sensitive: "a\09.wav" gives "09", but "09.WAV" stays whole.
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
        name.resize(name.size() - extension.size());
    }
    return name;
}

void InitStandIn(SimStandIn& standIn) {
    standIn.offsets.fill(0);
    standIn.clientVersion = 0;
    PokeOffset(standIn, FsuipcVersion, &FsuipcVersionValue, sizeof FsuipcVersionValue);
    PokeOffset(standIn, SimVersion, &SimVersionValue, sizeof SimVersionValue);
}

void PokeOffset(SimStandIn& standIn, std::uint32_t offset, const void* data, std::size_t size) {
    if (InOffsetSpace(offset, static_cast<std::uint32_t>(size))) {
        std::memcpy(standIn.offsets.data() + offset, data, size);
    }
}

// A range that does not fit leaves `data` untouched, so callers set a default first.
void PeekOffset(const SimStandIn& standIn, std::uint32_t offset, void* data, std::size_t size) {
    if (InOffsetSpace(offset, static_cast<std::uint32_t>(size))) {
        std::memcpy(data, standIn.offsets.data() + offset, size);
    }
}

void ServeAircraftTitle(SimStandIn& standIn, const std::string& title) {
    std::uint8_t* field = standIn.offsets.data() + AircraftTitleOffset;
    // Clearing the whole field first removes the tail of a longer earlier title.
    std::memset(field, 0, AircraftTitleFieldSize);
    std::memcpy(field, title.data(), std::min<std::size_t>(title.size(), AircraftTitleFieldSize));
}

std::uintptr_t AnswerBatch(SimStandIn& standIn, std::uint8_t* buffer, std::size_t size) {
    std::size_t position = 0;
    while (position + 4 <= size) {
        std::uint8_t* record = buffer + position;
        const std::uint32_t kind = LoadWord(record);
        const std::size_t headerSize = kind == KindRead ? 16 : 12;
        // An unknown kind, zero included, or a cut-off header ends the batch without an error
        // event.
        if ((kind != KindRead && kind != KindWrite) || size - position < headerSize) {
            break;
        }
        const std::uint32_t offset = LoadWord(record + 4);
        const std::uint32_t length = LoadWord(record + 8);
        // The header check above keeps this subtraction from wrapping below zero.
        if (length > size - position - headerSize) {
            Emit(standIn, {SimEvent::Kind::Error, 0, "record runs past the shared buffer"});
            break;
        }
        std::uint8_t* data = record + headerSize;
        // The length is known to fit the buffer, so a bad offset skips just this record and later
        // ones still run.
        if (!InOffsetSpace(offset, length)) {
            Emit(standIn, {SimEvent::Kind::Error, 0, "record outside the offset space"});
        } else if (kind == KindRead) {
            std::memcpy(data, standIn.offsets.data() + offset, length);
        } else {
            WriteOffsets(standIn, offset, data, length);
            ActOnWrite(standIn, offset, length);
        }
        // A read of 4 bytes at position 0 takes 16 + 4, so the next record starts at 20.
        position += headerSize + length;
    }
    return 1;
}
