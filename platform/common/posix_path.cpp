// Paths with '/' separators (Linux, the replay and the tests).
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
