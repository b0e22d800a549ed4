#include "platform/loopback/loopback_ipc.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/common/atom_numbers.h"
#include "platform/platform.h"
#include "standin/sim_standin.h"

Loopback loopback;

namespace {

constexpr std::uint32_t IpcMessageId = 0xC0DE;

struct Mapping {
    std::wstring name;
    std::vector<std::uint8_t> bytes;
};

// Atoms, mappings and the last error live for the whole process: the link object's destructor
// may still release its handles at exit.
struct Tables {
    std::map<std::uint16_t, std::wstring> atoms;
    // The raw pointer held here is the handle given out, good until the entry is erased.
    std::map<std::wstring, std::unique_ptr<Mapping>> mappings;
    std::uint16_t nextAtom = FirstAtom;
    std::uint32_t lastError = 0;
};

Tables& tables() {
    static Tables* instance = new Tables;
    return *instance;
}

PlatformHandle ServerWindow() {
    return &loopback;
}

}  // namespace

// Frees the mappings, so handles and views taken earlier must not be used after it.
void ResetLoopback() {
    loopback = Loopback{};
    tables().atoms.clear();
    tables().nextAtom = FirstAtom;
    tables().mappings.clear();
    tables().lastError = 0;
}

PlatformHandle FindTopLevelWindow(const wchar_t* className) {
    if (loopback.standIn != nullptr && loopback.windowClass == className) {
        return ServerWindow();
    }
    return nullptr;
}

bool WindowExists(PlatformHandle window) {
    return window == ServerWindow() && loopback.standIn != nullptr;
}

std::uint32_t RegisterIpcMessage(const wchar_t* name) {
    if (loopback.faults.failRegisterMessage || std::wstring(name) != L"FsasmLib:IPC") {
        return 0;
    }
    return IpcMessageId;
}

std::uint16_t AddGlobalAtom(const wchar_t* name) {
    if (loopback.faults.failAtom) {
        return 0;
    }
    // The new name plays no part in the choice, so a name added twice is not recognised as such.
    const std::uint16_t atom = TakeAtomNumber(tables().atoms, tables().nextAtom);
    if (atom == 0) {
        return 0;
    }
    tables().atoms[atom] = name;
    ++loopback.atomsAdded;
    loopback.atomNames.push_back(name);
    ++loopback.atomsLive;
    return atom;
}

void DeleteGlobalAtom(std::uint16_t atom) {
    if (tables().atoms.erase(atom) != 0) {
        --loopback.atomsLive;
    }
}

PlatformHandle CreateSharedMapping(const wchar_t* name, std::uint32_t size, bool& alreadyExisted) {
    alreadyExisted = false;
    if (loopback.faults.failCreateMapping) {
        return nullptr;
    }
    // A new name gives an empty slot; an existing mapping keeps its first size, whatever `size`
    // says.
    auto& slot = tables().mappings[name];
    if (slot) {
        alreadyExisted = true;
        return slot.get();
    }
    slot = std::make_unique<Mapping>(Mapping{name, std::vector<std::uint8_t>(size)});
    ++loopback.mappingsLive;
    alreadyExisted = loopback.faults.mappingAlreadyExists;
    return slot.get();
}

std::uint8_t* MapSharedView(PlatformHandle mapping) {
    if (loopback.faults.failMapView || mapping == nullptr) {
        return nullptr;
    }
    ++loopback.viewsLive;
    return static_cast<Mapping*>(mapping)->bytes.data();
}

void UnmapSharedView(std::uint8_t*) {
    --loopback.viewsLive;
}

void CloseSharedMapping(PlatformHandle mapping) {
    // Copied first, since the erase destroys the Mapping that holds it.
    const std::wstring name = static_cast<Mapping*>(mapping)->name;
    if (tables().mappings.erase(name) != 0) {
        --loopback.mappingsLive;
    }
}

bool SendMessageWithTimeout(PlatformHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, unsigned, std::uintptr_t& result) {
    ++loopback.sends;
    // With failingSends at 2, two sends fail and a valid third one gets through: sends grows by 3,
    // exchanges by 1.
    if (loopback.faults.failingSends > 0) {
        --loopback.faults.failingSends;
        tables().lastError = loopback.faults.sendError;
        return false;
    }
    const auto atom = tables().atoms.find(static_cast<std::uint16_t>(wParam));
    if (window != ServerWindow() || loopback.standIn == nullptr || message != IpcMessageId ||
        atom == tables().atoms.end()) {
        tables().lastError = 1400;  // no such window
        return false;
    }
    const auto mapping = tables().mappings.find(atom->second);
    // The message arrived but names no usable buffer: the send succeeds with answer 0 and no
    // exchange is counted.
    if (mapping == tables().mappings.end() || lParam != 0) {
        result = 0;
        return true;
    }
    std::vector<std::uint8_t>& bytes = mapping->second->bytes;
    result = AnswerBatch(*loopback.standIn, bytes.data(), bytes.size());
    ++loopback.exchanges;
    if (loopback.faults.answer) {
        result = *loopback.faults.answer;
    }
    if (loopback.faults.tamperReply) {
        loopback.faults.tamperReply(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    return true;
}

std::uint32_t LastErrorCode() {
    // A successful send does not clear the code, so it tells something only after a failed one.
    return tables().lastError;
}

std::uint32_t CurrentProcessId() {
    return 0x1234;
}
