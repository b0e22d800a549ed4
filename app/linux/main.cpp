// tarvik on Linux: the main window's life on a terminal. The title line and the status line
// stand in for the dialog; q, Ctrl-C or SIGTERM close it as the Close button would.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/monitor.h"
#include "base/program.h"
#include "base/settings.h"
#include "callouts/callout_settings.h"
#include "platform/linux/linux_platform.h"

namespace {

constexpr const char* TitleLine = "TARV (Take-off And Runway Voice) for FSX/FS2004 V2.0";

// Goes to standard output for --help, and to standard error after the message about an unknown
// argument.
constexpr const char* Usage =
    "Usage: tarvik [--help | --version]\n"
    "\n"
    "Gives spoken runway advisories beside a flight simulator, and talks to the simulator (or\n"
    "tarvik-sim) of this user through the runtime folder ($XDG_RUNTIME_DIR, else\n"
    "/tmp/tarvik-USER). The status line shows the link state. Press q or Ctrl-C to close it.\n"
    "\n"
    "Its files: Tarvik.ini (settings), r4.csv (runways), the callouts' .wav files, which the\n"
    "simulator side is asked to play (with PlaySoundsLocally=1 in Tarvik.ini tarvik also plays\n"
    "them on the default audio output), and with RecordFlights=1 a recording of each run in\n"
    "Flights/<start time>.csv, which tarvik-replay flies again.\n"
    "A copy in a folder of its own, one that holds r4.csv or Tarvik.ini, keeps all of them in\n"
    "that folder. Installed (PREFIX/bin/tarvik), it reads Tarvik.ini from\n"
    "$XDG_CONFIG_HOME/tarvik (else ~/.config/tarvik), records into\n"
    "$XDG_DATA_HOME/tarvik/Flights (else ~/.local/share/tarvik/Flights), reads r4.csv from\n"
    "$XDG_DATA_HOME/tarvik when there is one there, else from PREFIX/share/tarvik, and the\n"
    "sounds from PREFIX/share/tarvik; it names these files when it starts.\n"
    "Section [Callouts] of Tarvik.ini turns callouts off by name (Flaps=0, Runway Numbers=0),\n"
    "sets the volume of the sounds tarvik plays (Volume=0..100) and a folder to take them\n"
    "from first (VoiceFolder=, relative to Tarvik.ini's folder); what is wrong in it is said\n"
    "once at start.\n"
    "Sections [Aircraft <words>] hold thresholds of [TARV] for the aircraft whose title (read\n"
    "from the simulator) holds all the words; the status line, and standard error, say which\n"
    "settings apply.\n";

// Says where an installed program's files are, under the title line.
void ShowFileFolders() {
    if (fileFolders.besideProgram) {
        return;  // all beside the program, as always
    }
    // Joins folder and file name without adding a separator, so a folder has to end with its own.
    // An empty folder stands for one that could not be worked out because HOME is missing.
    const auto where = [](const std::string& folder, const char* file) {
        return folder.empty() ? std::string("unknown: HOME is not set") : folder + file;
    };
    std::printf("Settings:   %s\n", where(fileFolders.settings, "Tarvik.ini").c_str());
    std::printf("Runways:    %s\n", where(fileFolders.runways, "r4.csv").c_str());
    std::printf("Sounds:     %s\n", where(fileFolders.sounds, "").c_str());
    std::printf("Recordings: %s\n", where(fileFolders.recordings, "Flights/").c_str());
}

}  // namespace

// Exit status: 0 after --help or --version, 2 for other arguments, 1 when the timer could not be
// started, otherwise what the event loop returns.
int main(int argc, char** argv) {
    // Arguments are dealt with before the platform is initialised, so these paths have nothing to
    // shut down. Just one argument is accepted: two of them end in the error, even if the first is
    // a known one.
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
    // Has to come before ShowFileFolders, which prints the folders found here.
    InitProgramDir();  // StartMonitor finds the same folders again
    ShowFileFolders();
    // Standard output is held back in a buffer when it goes to a file or a pipe; flushing puts
    // these lines out before the monitor starts.
    std::fflush(stdout);

    const std::uintptr_t timer = StartMonitor();
    // Said in the status line too, which the next link state replaces.
    if (const std::string notices = CalloutNoticeText(); !notices.empty()) {
        SayOnStandardError(notices);
    }
    // Must follow StartMonitor, which loads the settings this test reads.
    if (EnsureMonitorState().settings.PlaySoundsLocally) {
        StartLocalSoundPlayer();
    }
    // Stays 1 unless the event loop runs and supplies its own result.
    int status = 1;
    if (timer == 0) {
        std::fputs("tarvik: cannot start the 200 ms timer\n", stderr);
    } else {
        status = RunEventLoop();
    }
    // Also runs when the timer failed, because StartMonitor has by then opened the link and
    // perhaps a flight recording. It still uses platform calls, so the platform is finished after
    // it.
    StopMonitor(timer);
    FinishLinuxPlatform();
    return status;
}
