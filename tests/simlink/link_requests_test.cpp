// What the program asks of the simulator, record by record, over whole flights: without aircraft
// sections in Tarvik.ini it stays exactly what it always was (a digest of every request of the
// scenarios), and with them the title at 0x3D00 is the only read added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/monitor.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "standin/flight_file.h"
#include "tests/support/test_world.h"

namespace fs = std::filesystem;

namespace {

const std::string Scenarios = std::string(TARVIK_SOURCE_DIR) + "/tests/scenarios/";

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::uint32_t Word(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

class LinkRequestsTest : public TestWorld {
  protected:
    // Every record of every batch, as the simulator received it: kind, offset and size, and the
    // bytes written, the program folder taken out of the sound paths. The destination word of a
    // read is the client's own and is left out.
    void Listen() {
        loopback.faults.tamperReply = [this](std::uint8_t* buffer, std::uint32_t size) {
            for (std::uint32_t at = 0; at + 12 <= size;) {
                const std::uint32_t kind = Word(buffer + at);
                if (kind != 1 && kind != 2) {
                    break;
                }
                const std::uint32_t offset = Word(buffer + at + 4);
                const std::uint32_t length = Word(buffer + at + 8);
                // Appended piece by piece: GCC 12 at -O3 warns falsely on "text" + string&&.
                std::string record = std::to_string(kind);
                record += ' ';
                record += std::to_string(offset);
                record += ' ';
                if (kind == 1) {
                    record += std::to_string(length);
                } else {
                    std::string bytes(reinterpret_cast<const char*>(buffer + at + 12), length);
                    if (const std::size_t found = bytes.find(folder); found != std::string::npos) {
                        bytes.erase(found, folder.size());
                    }
                    record += std::to_string(bytes.size());
                    record += ' ';
                    record += bytes;
                }
                requests.push_back(record);
                at += (kind == 1 ? 16 : 12) + length;
            }
        };
    }

    // Flies a scenario's flight with its runways and `ini` as the settings, from start-up to
    // shut-down, as the replay does.
    void FlyScenario(const std::string& scenario, const std::string& ini) {
        const std::string from = Scenarios + scenario + "/";
        fs::copy_file(from + "r4.csv", folder + "r4.csv", fs::copy_options::overwrite_existing);
        WriteFile("Tarvik.ini", ini);
        std::vector<FlightRow> flight;
        std::string error;
        ASSERT_TRUE(LoadFlightFile(from + "flight.csv", flight, error)) << error;
        Listen();
        Fly(flight.front().aircraft);
        Start();
        for (std::uint32_t tick = 1; tick <= flight.back().tick + 100; ++tick) {
            Fly(RowAt(flight, tick).aircraft);
            Tick();
        }
        StopMonitor(virtualPlatform.timerId);
    }

    // FNV-1a over the records, one after the other.
    std::uint64_t Digest() const {
        std::uint64_t hash = 14695981039346656037ull;
        for (const std::string& record : requests) {
            for (const char c : record + "\n") {
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
        }
        return hash;
    }

    std::vector<std::string> requests;
};

const char* const Flights[] = {"taxi_takeoff",
                               "landing",
                               "caution_taxiway",
                               "hold_and_rejected_takeoff",
                               "unstable_long_landing_metres",
                               "taxi_takeoff_callouts_off"};

TEST_F(LinkRequestsTest, WithoutAircraftSectionsTheRequestsAreAsTheyAlwaysWere) {
    for (const char* scenario : Flights) {
        const std::string ini = Scenarios + scenario + "/Tarvik.ini";
        FlyScenario(scenario, fs::exists(ini) ? ReadText(ini) : "[TARV]\n");
        TearDown();
        SetUp();
    }
    // As measured before the aircraft's title was ever read.
    EXPECT_EQ(requests.size(), 2418u);
    EXPECT_EQ(Digest(), 908293836632638918ull);
}

// With an aircraft section the title is read at the connection and at the new flight (the first
// movement), 256 bytes at 0x3D00 in an exchange of its own; nothing else changes.
TEST_F(LinkRequestsTest, AnAircraftSectionAddsOnlyTheReadsOfTheTitle) {
    FlyScenario("taxi_takeoff", "[TARV]\n");
    const std::vector<std::string> without = requests;
    TearDown();
    SetUp();
    requests.clear();
    FlyScenario("taxi_takeoff", "[TARV]\n[Aircraft Cessna]\nMinTakeoffFlaps=0\n");
    const std::string title = "1 " + std::to_string(0x3D00) + " 256";
    EXPECT_EQ(std::count(requests.begin(), requests.end(), title), 2);
    std::erase(requests, title);
    EXPECT_EQ(requests, without);
}

}  // namespace
