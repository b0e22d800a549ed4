// What the converter's targets share: convert the input, then check that every line written is
// a whole runway-file line the loader can split (13 fields, no line breaks inside) or that the
// conversion stopped with the line of the fault.
//
// Input: the converter's input. When its first byte is '*', that byte is dropped and only the
// airport `kept` is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tools/runway_convert/runway_convert.h"

inline int FuzzConvert(const std::uint8_t* data, std::size_t size, const char* kept) {
    std::string input(reinterpret_cast<const char*>(data), size);
    ConvertOptions options;
    if (!input.empty() && input[0] == '*') {
        input.erase(0, 1);
        options.airports.insert(kept);
    }
    std::istringstream in(input);
    std::ostringstream out;
    ConvertSummary summary;
    ConvertError error;
    const bool converted = ConvertRunways(in, out, options, summary, error);
    if (!converted && (error.line < 1 || error.message.empty())) {
        __builtin_trap();
    }
    const std::string lines = out.str();
    std::size_t ends = 0;
    std::size_t commas = 0;
    for (const char c : lines) {
        if (c == '\n') {
            if (commas != 12) {
                __builtin_trap();
            }
            ++ends;
            commas = 0;
        } else if (c == ',') {
            ++commas;
        } else if (static_cast<unsigned char>(c) < ' ') {
            __builtin_trap();
        }
    }
    if (commas != 0 || ends != summary.endsWritten) {
        __builtin_trap();
    }
    return 0;
}
