// The converter's apt.dat reader (the airport file of X-Plane and FlightGear scenery) on any
// text; see convert_harness.h. Input: the file's text as the converter gets it after gzip
// decompression, with a leading '*' to keep only the airport TST2.
#include "fuzz/convert_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzConvert(data, size, "TST2");
}
