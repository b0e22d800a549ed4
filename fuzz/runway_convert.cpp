// The converter's table reader on any table (OurAirports runways.csv); see convert_harness.h.
// Input: the table, with a leading '*' to keep only the airport KSFO.
#include "fuzz/convert_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzConvert(data, size, "KSFO");
}
