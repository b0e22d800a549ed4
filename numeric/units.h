// Whole numbers from double arithmetic, as every distance, speed and altitude of the program is.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero to a signed 32-bit integer. Values beyond the 32-bit range (only a
// broken simulator or runway file gives them) saturate instead of being undefined; NaN gives 0.
inline std::int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483649.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The 32-bit two's-complement result of integer arithmetic done in 64 bits: sums and differences
// of 32-bit values wrap as they do in 32-bit arithmetic, without undefined behaviour.
inline std::int32_t Wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}
