// Atom numbers as the system's global atom table gives them: 0xC000 to 0xFFFF, a deleted atom's
// number free to be given again. For the atom tables of our own platform layers.
#pragma once

#include <cstdint>
#include <map>

constexpr std::uint16_t FirstAtom = 0xC000;

// The first number from `next` on (round to FirstAtom after 0xFFFF) that `atoms` does not hold;
// `next` moves past it. 0 when all 16384 numbers are held.
template <typename Name>
std::uint16_t TakeAtomNumber(const std::map<std::uint16_t, Name>& atoms, std::uint16_t& next) {
    for (unsigned tried = 0; tried < 0x10000u - FirstAtom; ++tried) {
        const std::uint16_t atom = next < FirstAtom ? FirstAtom : next;
        next = atom == 0xFFFF ? FirstAtom : static_cast<std::uint16_t>(atom + 1);
        if (atoms.find(atom) == atoms.end()) {
            return atom;
        }
    }
    return 0;
}
