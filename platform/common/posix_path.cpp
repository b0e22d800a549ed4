// Paths with '/' separators (Linux, the replay and the tests), and what a path names.
#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

char PathSeparator() {
    return '/';
}

std::wstring RemoveFileName(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        return L".";
    }
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

PathKind KindOfPath(const std::wstring& path) {
    struct stat status {};
    if (stat(WideToNarrow(path).c_str(), &status) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
}
