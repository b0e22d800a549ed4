// The inter-process primitives of the platform seam, in-process: the simulator's window is a
// SimStandIn living in the same process, mappings are plain memory, and the blocking send calls
// the stand-in directly. Faults can be injected at every step, so tests can prove that the
// client survives them. Used with platform/virtual by the replay tool and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SimStandIn;

struct LoopbackFaults {
    bool failRegisterMessage = false;
    bool failAtom = false;
    bool failCreateMapping = false;
    bool mappingAlreadyExists = false;  // the mapping is created but reported as existing
    bool failMapView = false;
    unsigned failingSends = 0;             // this many of the next sends fail (time out)
    std::uint32_t sendError = 0;           // the last error code a failed send leaves
    std::optional<std::uintptr_t> answer;  // replaces the stand-in's answer when set
    // Runs on the shared buffer after the stand-in answered: a broken or hostile reply.
    std::function<void(std::uint8_t* buffer, std::uint32_t size)> tamperReply;
};

struct Loopback {
    SimStandIn* standIn = nullptr;           // the simulator; null: no simulator window
    std::wstring windowClass = L"FS98MAIN";  // the class its window is found by
    LoopbackFaults faults;
    unsigned sends = 0;      // sends tried
    unsigned exchanges = 0;  // sends answered by the stand-in
    unsigned atomsAdded = 0;
    std::vector<std::wstring> atomNames;  // every name added as an atom, in order
    unsigned atomsLive = 0;               // atoms added and not yet deleted
    unsigned mappingsLive = 0;            // mappings created and not yet closed
    unsigned viewsLive = 0;               // views mapped and not yet unmapped
};

extern Loopback loopback;

// Back to the state at program start: no simulator, no faults, nothing allocated.
void ResetLoopback();
