// Linux: the debrief is run from a shell, which shows its messages; pages are opened by hand.
#include <unistd.h>

#include <climits>

#include "tools/debrief/desktop.h"

const char* PathSeparators() {
    return "/";
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return {};
    }
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

void TellUser(const std::string&) {}

void OpenInBrowser(const std::string&) {}
