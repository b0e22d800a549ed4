// A clean program in a scratch folder, wired to an in-process simulator stand-in: the fixture of
// every test that runs the real core.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standin/aircraft_values.h"
#include "standin/sim_standin.h"

// What the stand-in received, with the tick it arrived on.
struct Heard {
    std::uint32_t tick;
    std::string what;  // the callout name, or the message text, or "error: ..."

    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out);

class TestWorld : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file into the program folder.
    void WriteFile(const std::string& name, const std::string& content) const;

    // Sets what the simulator will report from the next sample on.
    void Fly(const AircraftValues& values);

    // The monitor's start-up, as the main window runs it.
    void Start();

    // Runs `count` timer ticks.
    void Tick(unsigned count = 1);

    std::string folder;  // the program folder, with its trailing '/'
    SimStandIn standIn;
    std::vector<Heard> heard;
};
