// Where an installed tarvik (<prefix>/bin/tarvik) keeps its files: the user's own folders (the
// XDG base directories) and the installation's shared data. The replay and the debrief look there
// too for what an old recording does not carry.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

// The folders of the program installed in `programFolder` (<prefix>/bin/, with its trailing
// separator): settings in $XDG_CONFIG_HOME/tarvik/ (~/.config/tarvik/), runways in
// $XDG_DATA_HOME/tarvik/ (~/.local/share/tarvik/) when an r4.csv is there, else
// <prefix>/share/tarvik/, sounds in <prefix>/share/tarvik/, recordings in the user's data folder.
FileFolders InstalledFileFolders(const std::string& programFolder);

// For a tool (tarvik-replay, tarvik-debrief) given a flight in `flightFolder` without a program
// folder: the folders of the installed program, when the running tool is installed (in
// <prefix>/bin/, with <prefix>/share/tarvik/, and neither r4.csv nor Tarvik.ini beside it) and
// `flightFolder` holds neither r4.csv nor Tarvik.ini. None otherwise.
std::optional<FileFolders> InstalledToolFolders(const std::string& flightFolder);
