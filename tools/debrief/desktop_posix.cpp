// Linux: the debrief is run from a shell, which shows its messages; pages are opened by hand.
#include "tools/debrief/desktop.h"

const char* PathSeparators() {
    return "/";
}

void TellUser(const std::string&) {}

void OpenInBrowser(const std::string&) {}
