#include "tests/support/test_world.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "app/monitor.h"
#include "base/program.h"
#include "platform/loopback/loopback_ipc.h"
#include "platform/virtual/virtual_platform.h"
#include "simlink/fsuipc_client.h"

void PrintTo(const Heard& heard, std::ostream* out) {
    *out << heard.tick << " " << heard.what;
}

void TestWorld::SetUp() {
    ResetProgramState();
    ResetVirtualPlatform();
    ResetLoopback();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        (std::string("tarvik-") + test->test_suite_name() + "-" + test->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    folder = path.string() + "/";
    virtualPlatform.executablePath = NarrowToWide(folder + "tarvik");
    InitStandIn(standIn);
    standIn.onEvent = [this](const SimEvent& event) {
        std::string what = event.text;
        if (event.kind == SimEvent::Kind::Sound) {
            const std::size_t slash = what.rfind('/');
            // For "x/Five.wav" the slash is at 1 and the length 10, so 10 - 1 - 1 - 4 = 4
            // characters remain: "Five".
            what = what.substr(slash + 1, what.size() - slash - 1 - 4);  // name without ".wav"
        } else if (event.kind == SimEvent::Kind::Error) {
            what = "error: " + what;
        }
        heard.push_back({tickCount, what});
    };
    loopback.standIn = &standIn;
}

void TestWorld::TearDown() {
    ResetProgramState();
    ResetLoopback();
    std::filesystem::remove_all(folder);
}

void TestWorld::WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream(folder + name, std::ios::binary) << content;
}

void TestWorld::Fly(const AircraftValues& values) {
    SetAircraft(standIn, values);
}

void TestWorld::Start() {
    StartMonitor();
}

void TestWorld::Tick(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        FireVirtualTimer();
    }
}
