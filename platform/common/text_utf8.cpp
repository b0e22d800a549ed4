// Narrow/wide text for the platforms whose code page is UTF-8 (Linux, the replay and the tests).
// Byte sequences that are not UTF-8, and wide characters that cannot be encoded, become '?'.
#include <cstdint>
#include <string>

#include "platform/platform.h"

// Each wide character is taken as a whole code point and encoded in one to four bytes. Surrogates
// (0xD800 to 0xDFFF) are not combined, so a pair gives two '?'.
std::string WideToNarrow(const std::wstring& text) {
    std::string result;
    for (const wchar_t wide : text) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the top bits and the next byte the low six: 0xE9 becomes 0xC3
            // 0xA9.
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0x10000 && c < 0x110000) {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += '?';
        }
    }
    return result;
}

// The lead byte sets how many continuation bytes must follow and gives the top bits; each of them
// then shifts in six more. 0xC3 0xA9 starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
std::wstring NarrowToWide(const std::string& text) {
    std::wstring result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t c = lead;
        if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3;
            c = lead & 0x07;
        } else if (lead >= 0xE0) {
            // Leads from 0xF5 up also land here; with no extra bytes they fail the test below.
            extra = lead < 0xF0 ? 2 : 0;
            c = lead & 0x0F;
        } else if (lead >= 0xC2) {
            // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which
            // take one byte.
            extra = 1;
            c = lead & 0x1F;
        }
        bool valid = lead < 0x80 || extra != 0;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const bool continuation =
                i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            valid = continuation;
            if (continuation) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        if (valid) {
            result += static_cast<wchar_t>(c);
            i += 1 + extra;
        } else {
            result += L'?';
            // Only the lead byte is skipped, so what follows is read afresh: 0xE2 0x41 gives "?A".
            i += 1;
        }
    }
    return result;
}
