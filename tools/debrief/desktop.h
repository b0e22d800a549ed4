// What tarvik-debrief asks of the system: its own folder, and what a flight file dropped on it
// needs (on Windows a message box for errors and the page opened in the default browser;
// elsewhere nothing).
#pragma once

#include <string>

// The characters that separate the folders of a path.
const char* PathSeparators();

// The folder that holds the running tarvik-debrief; empty when it cannot be found.
std::string ProgramFolder();

// Shows `text` to a user who has no console to read it in (a file dropped on the program).
void TellUser(const std::string& text);

// Opens the written page with the program the system opens .svg files with.
void OpenInBrowser(const std::string& path);
