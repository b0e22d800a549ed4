// Where tarvik keeps its files on Linux: beside the program in a folder of its own, as on
// Windows, or, installed, in the user's own folders and the installation's shared data
// (platform/linux/installed_folders).
#include <unistd.h>

#include <string>

#include "platform/linux/installed_folders.h"
#include "platform/platform.h"

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

FileFolders FindFileFolders(const std::string& programFolder) {
    if (programFolder.empty() || Exists(programFolder + "r4.csv") ||
        Exists(programFolder + "Tarvik.ini")) {
        return {programFolder, programFolder, programFolder, programFolder, true};
    }
    return InstalledFileFolders(programFolder);
}
