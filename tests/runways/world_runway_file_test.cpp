// The world runway file the build makes from the OurAirports table in data/.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The fields of a runway-file line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

TEST(WorldRunwayFile, HoldsNoWaterLaneAndEveryLandRunwayOfHonolulu) {
    const std::vector<std::string> lines = ReadLines(TARVIK_WORLD_RUNWAYS);
    ASSERT_GT(lines.size(), 20000u);
    std::vector<std::string> honolulu;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Fields(line);
        ASSERT_EQ(fields.size(), 13u) << line;
        std::string surface = fields[7];
        for (char& c : surface) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(surface.find("WATER") == std::string::npos && surface != "WAT") << line;
        if (fields[0] == "PHNL") {
            honolulu.push_back(line);
        }
    }
    // Its four land runways, both ends each (04L/22R, 04R/22L, 08L/26R, 08R/26L), and not the
    // water lanes 04W/22W and 08W/26W beside them.
    EXPECT_EQ(honolulu, ReadLines(TARVIK_SOURCE_DIR "/tests/flightgear/phnl/r4.csv"));
}

}  // namespace
