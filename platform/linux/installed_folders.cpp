#include "platform/linux/installed_folders.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The user's base folder named by `variable` with "tarvik/" under it: the variable's value when
// it is an absolute path (a relative one is ignored, as the XDG rules say), else `underHome` in
// $HOME. Empty when neither is known.
std::string UserFolder(const char* variable, const char* underHome) {
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/') {
        return std::string(base) + "/tarvik/";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + underHome + "/tarvik/";
    }
    return "";
}

}  // namespace

FileFolders InstalledFileFolders(const std::string& programFolder) {
    // The program is <prefix>/bin/tarvik: its shared data is in <prefix>/share/tarvik/.
    const std::string bin = programFolder.substr(0, programFolder.size() - 1);
    const std::string shared = bin.substr(0, bin.rfind('/') + 1) + "share/tarvik/";
    const std::string data = UserFolder("XDG_DATA_HOME", "/.local/share");
    return {
        .settings = UserFolder("XDG_CONFIG_HOME", "/.config"),
        .runways = !data.empty() && Exists(data + "r4.csv") ? data : shared,
        .sounds = shared,
        .recordings = data,
        .besideProgram = false,
    };
}

std::optional<FileFolders> InstalledToolFolders(const std::string& flightFolder) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return std::nullopt;
    }
    std::string tool(path, static_cast<std::size_t>(length));
    tool.resize(tool.rfind('/') + 1);  // <prefix>/bin/
    const std::string flight = flightFolder + "/";
    if (!tool.ends_with("/bin/") || !Exists(tool + "../share/tarvik/") || Exists(tool + "r4.csv") ||
        Exists(tool + "Tarvik.ini") || Exists(flight + "r4.csv") || Exists(flight + "Tarvik.ini")) {
        return std::nullopt;
    }
    return InstalledFileFolders(tool);
}
