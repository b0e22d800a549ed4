// New folders and files of the virtual platform: real files on a POSIX system, with a disk that
// can fill up (virtualPlatform.diskSpace) for the tests.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/common/posix_files.h"
#include "platform/virtual/virtual_platform.h"

namespace {

// Writes to the file behind a stream of CreateNewFile what still fits in diskSpace.
ssize_t WriteWhileThereIsSpace(void* cookie, const char* data, std::size_t size) {
    std::size_t& space = *virtualPlatform.diskSpace;
    const std::size_t fits = std::min(size, space);
    const std::size_t written = std::fwrite(data, 1, fits, static_cast<std::FILE*>(cookie));
    space -= written;
    if (written < size) {
        errno = ENOSPC;
        return written > 0 ? static_cast<ssize_t>(written) : -1;
    }
    return static_cast<ssize_t>(written);
}

}  // namespace

bool MakeFolder(const std::wstring& path) {
    return PosixMakeFolder(path);
}

std::FILE* CreateNewFile(const std::wstring& path) {
    std::FILE* file = PosixCreateNewFile(path);
    if (file == nullptr || !virtualPlatform.diskSpace) {
        return file;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // what fitted is on disk at once
    // The stream the program writes passes its bytes on to the file while the disk has room.
    const cookie_io_functions_t functions = {
        .read = nullptr,
        .write = WriteWhileThereIsSpace,
        .seek = nullptr,
        .close = [](void* cookie) { return std::fclose(static_cast<std::FILE*>(cookie)); },
    };
    std::FILE* limited = fopencookie(file, "wb", functions);
    if (limited == nullptr) {
        std::fclose(file);
    }
    return limited;
}
