// tarvik on Linux: the main window's life on a terminal. The title line and the status line
// stand in for the dialog; q, Ctrl-C or SIGTERM close it as the Close button would.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/monitor.h"
#include "base/settings.h"
#include "callouts/callout_settings.h"
#include "platform/linux/linux_platform.h"

namespace {

constexpr const char* TitleLine = "TARV (Take-off And Runway Voice) for FSX/FS2004 V2.0";

constexpr const char* Usage =
    "Usage: tarvik [--help | --version]\n"
    "\n"
    "Gives spoken runway advisories beside a flight simulator. Run it from its own folder's\n"
    "copy: it reads Tarvik.ini (thresholds) and r4.csv (runways) from the folder it is in, and\n"
    "talks to the simulator (or tarvik-sim) of this user through the runtime folder\n"
    "($XDG_RUNTIME_DIR, else /tmp/tarvik-USER). The status line shows the link state.\n"
    "The simulator side is asked to play each callout's .wav file from this folder; with\n"
    "PlaySoundsLocally=1 in Tarvik.ini tarvik also plays it on the default audio output.\n"
    "Section [Callouts] of Tarvik.ini turns callouts off by name (Flaps=0, Runway Numbers=0),\n"
    "sets the volume of the sounds tarvik plays (Volume=0..100) and a folder to take them\n"
    "from first (VoiceFolder=); what is wrong in it is said once at start.\n"
    "With RecordFlights=1 in Tarvik.ini each run records its flight into the folder Flights\n"
    "beside it (Flights/<start time>.csv), which tarvik-replay --dir FOLDER flies again.\n"
    "Press q or Ctrl-C to close it.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::puts("tarvik 2.0");
            return 0;
        }
        std::fprintf(stderr, "tarvik: unknown argument \"%s\"\n%s", argv[1], Usage);
        return 2;
    }
    InitLinuxPlatform();
    RemoveStaleBuffers();
    std::printf("%s\n", TitleLine);
    std::fflush(stdout);

    const std::uintptr_t timer = StartMonitor();
    // Said in the status line too, which the next link state replaces.
    if (const std::string notices = CalloutNoticeText(); !notices.empty()) {
        SayOnStandardError(notices);
    }
    if (EnsureMonitorState().settings.PlaySoundsLocally) {
        StartLocalSoundPlayer();
    }
    int status = 1;
    if (timer == 0) {
        std::fputs("tarvik: cannot start the 200 ms timer\n", stderr);
    } else {
        status = RunEventLoop();
    }
    StopMonitor(timer);
    FinishLinuxPlatform();
    return status;
}
