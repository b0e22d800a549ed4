// The converter's table reader on any table: it either writes runway-file lines the loader can
// split (13 fields, no line breaks inside) or stops with the line of the fault.
//
// Input: the table. When its first byte is '*', that byte is dropped and only the airport KSFO
// is kept.
#include "tools/runway_convert/runway_convert.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    ConvertOptions options;
    if (!table.empty() && table[0] == '*') {
        table.erase(0, 1);
        options.airports.insert("KSFO");
    }
    std::istringstream in(table);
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
