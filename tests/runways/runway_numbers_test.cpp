// The loader reads numbers as std::atof and std::atoi do: reals to the last bit, integers alike
// wherever std::atoi's result is defined.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "runways/runway_loader.h"

namespace {

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ExpectSameAsAtof(const std::string& text) {
    const double expected = std::atof(text.c_str());
    const double got = ReadReal(text.c_str());
    // Bit for bit: -0.0 against 0.0 and one NaN against another count as well.
    EXPECT_EQ(Bits(got), Bits(expected))
        << '"' << text << "\" gives " << got << ", std::atof " << expected;
}

TEST(ReadReal, Table) {
    const char* cases[] = {
        // The forms of a runway file.
        "47.458900451660156",
        "8.537469863891602",
        "-122.22599792480469",
        "51.47749",
        "-0.489439",
        "270",
        "112.2",
        "0",
        "0.0",
        "-0",
        "-0.0",
        "+5",
        "0090",
        "359.9",
        "1.",
        ".5",
        "-.5",
        // At the edges of the plain form: 2^53 and one more, 19 and 20 digits, 22 and 23 after
        // the point.
        "9007199254740992",
        "9007199254740993",
        "1234567890123456789",
        "12345678901234567890",
        "0.1234567890123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "4.9406564584124654e-324",
        // Longer plain decimals: beyond 2^53, beyond 19 digits, far below and above the range.
        "35.349300384521484",
        "-116.89299774169922",
        "9007199254740993.5",
        "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000049",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "179769313486231570000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000.0",
        "1797693134862315800000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000",
        "000000000000000000000000000047.5",
        "47.50000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "1.7976931348623157e308",
        // What follows the number, and what comes before it.
        " \t\n\v\f\r47.5",
        // A carriage return before the number is white space, skipped as std::atof skips it.
        "\r47.5",
        "\r-8.537469863891602",
        "\r\r.5",
        "47.5 ",
        "47.5,8.5",
        "47.5.3",
        "47.5N",
        "47.5e",
        "47.5e2",
        "47.5E-2",
        "47.5x",
        "47 .5",
        "- 47.5",
        "--47.5",
        "+-47.5",
        // No plain decimal at all.
        "",
        " ",
        ".",
        "-",
        "+",
        "e5",
        "abc",
        "inf",
        "-Infinity",
        "nan",
        "NAN(123)",
        "0x1A",
        "0x1p3",
        "0X.8",
        "1e400",
        "-1e400",
        "1e-400",
        "\xC9"
        "5",
    };
    for (const char* text : cases) {
        ExpectSameAsAtof(text);
    }
}

TEST(ReadReal, RandomTextsReadAsAtofReadsThem) {
    std::mt19937_64 random(20240611);
    auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const char* const prefixes[] = {"", "", "", " ", "\t", "-", "+", " -", "--", "."};
    const char* const suffixes[] = {"",   "",    "",  " ", ",", "\t",  "e",
                                    "e5", "E-3", "x", "a", ".", "..5", "\r"};
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text = prefixes[pick(10)];
        const int whole = pick(22);
        for (int d = 0; d < whole; ++d) {
            text += static_cast<char>('0' + pick(10));
        }
        if (pick(4) != 0) {
            text += '.';
            const int fraction = pick(26);
            for (int d = 0; d < fraction; ++d) {
                text += static_cast<char>('0' + pick(10));
            }
        }
        text += suffixes[pick(14)];
        ExpectSameAsAtof(text);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ReadReal, PrintedDoublesReadBack) {
    // Doubles printed as a runway file would hold them, at every precision; and as the converter
    // writes the table's positions, single-precision numbers at heart, with up to 17 significant
    // digits: beyond 2^53 as whole numbers, read by the correctly rounded path.
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> degrees(-180.0, 180.0);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        const double value = degrees(random);
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 18), value);
        ExpectSameAsAtof(text);
        std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>(random() % 3),
                      static_cast<double>(static_cast<float>(value)));
        ExpectSameAsAtof(text);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ReadInteger, AsAtoiWithinThirtyTwoBits) {
    const char* cases[] = {"0",     "12799", "-151",       " \t+250",     "8000ft", "1e2",
                           "12.9",  "",      "abc",        "- 5",         "--5",    "0x1A",
                           "00090", "-0",    "2147483647", "-2147483648", "\r150",  "\r-151"};
    for (const char* text : cases) {
        EXPECT_EQ(ReadInteger(text), std::atoi(text)) << '"' << text << '"';
    }
    std::mt19937 random(5);
    for (int i = 0; i < 10000; ++i) {
        const std::string text = std::to_string(static_cast<std::int32_t>(random()));
        EXPECT_EQ(ReadInteger(text.c_str()), std::atoi(text.c_str())) << text;
    }
}

TEST(ReadInteger, BeyondThirtyTwoBitsGivesTheNearestValue) {
    EXPECT_EQ(ReadInteger("2147483648"), 2147483647);
    EXPECT_EQ(ReadInteger("99999999999999999999999"), 2147483647);
    EXPECT_EQ(ReadInteger("-2147483649"), -2147483647 - 1);
    EXPECT_EQ(ReadInteger("-99999999999999999999999"), -2147483647 - 1);
}

}  // namespace
