// tarvik-fg's timing rules without a clock: datagrams and the session's upkeep handed in at the
// times of a table, against what the session does with the simulator's window, what it says and
// how long it lets the program wait.
#include "tools/fg/fg_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A datagram standing on 08L at Honolulu, FlightGear's clock at `elapsed` seconds.
std::string Datagram(double elapsed) {
    return std::to_string(elapsed) +
           ",21.325199130,-157.942993200,89.5000,0.0000,3.212,1,1,1,0.0000,0.0000,0";
}

class FgSessionTiming : public ::testing::Test {
  protected:
    void SetUp() override {
        session.options.telnet = "off";
        session.host.openWindow = [this](const std::string& className, std::string& error) {
            if (failuresLeft > 0) {
                --failuresLeft;
                error = "another simulator holds " + className;
                happened.push_back("open fails");
                return false;
            }
            open = true;
            happened.push_back("open");
            return true;
        };
        session.host.closeWindow = [this] {
            if (open) {
                happened.push_back("close");
            }
            open = false;
        };
        session.host.windowOpen = [this] { return open; };
        std::string error;
        ASSERT_TRUE(StartFgSession(session, error)) << error;
    }

    // What `step` made the session do: the window's calls, then what it said (without the time
    // stamps), each ended by "; ".
    std::string Done(const std::function<void()>& step) {
        happened.clear();
        ::testing::internal::CaptureStdout();
        step();
        const std::string said = ::testing::internal::GetCapturedStdout();
        std::string text;
        for (const std::string& call : happened) {
            text += call + "; ";
        }
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);) {
            text += line.substr(line.find("] ") + 2) + "; ";
        }
        return text;
    }

    FgSession session;
    bool open = false;
    int failuresLeft = 0;
    std::vector<std::string> happened;
};

TEST_F(FgSessionTiming, WindowRetriesSilenceAndBadDatagramsKeepTheirTimes) {
    failuresLeft = 2;
    enum Kind { Good, Bad, Restart, Keep };
    const struct {
        std::int64_t ms;
        Kind kind;
        std::string done;
        int waitMs;  // FgWaitMs afterwards
    } steps[] = {
        {0, Good,
         "open fails; status FlightGear streaming, but the window cannot open: another simulator "
         "holds FS98MAIN; trying again every 5 s; ",
         5000},
        {4999, Good, "", 5000},              // no retry before 5 s have passed
        {5000, Good, "open fails; ", 5000},  // exactly 5 s: tried again, the failure said once
        {9999, Good, "", 5000},
        {10000, Good, "open; status FlightGear streaming: window FS98MAIN open; ", 5000},
        {10200, Good, "", 5000},
        {15199, Keep, "", 1},  // 4999 ms without a datagram
        {15200, Keep, "close; status FlightGear silent for 5 s: window closed; ", -1},
        {15300, Good, "open; status FlightGear streaming: window FS98MAIN open; ", 5000},
        {15400, Bad, "status bad datagram: 1 values, expected 12 (\"x\"); ", 4900},
        {15500, Bad, "", 900},  // the next said no sooner than a second after the last
        {15600, Bad, "", 800},
        {16399, Keep, "", 1},
        {16400, Keep, "status 2 bad datagrams, the last: 1 values, expected 12 (\"x\"); ", 3900},
        {16500, Restart,
         "close; open; status FlightGear restarted (its clock went back): window reopened; "
         "status FlightGear streaming: window FS98MAIN open; ",
         5000},
    };
    for (const auto& step : steps) {
        const std::int64_t now = session.startMs + step.ms;
        const std::string done = Done([&] {
            switch (step.kind) {
                case Good:
                    TakeFgDatagram(session, Datagram(100.0 + step.ms / 1000.0), now);
                    break;
                case Bad:
                    TakeFgDatagram(session, "x", now);
                    break;
                case Restart:
                    TakeFgDatagram(session, Datagram(1.0), now);
                    break;
                case Keep:
                    KeepFgSession(session, now);
                    break;
            }
        });
        EXPECT_EQ(done, step.done) << "at +" << step.ms << " ms";
        EXPECT_EQ(FgWaitMs(session, now), step.waitMs) << "at +" << step.ms << " ms";
    }
}

}  // namespace
