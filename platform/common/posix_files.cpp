/*
 * Gets the local time and creates folders and new files through POSIX calls, turning wide paths
 * narrow first.
 */
#include "platform/common/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

LocalTime PosixLocalTime() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool PosixMakeFolder(const std::wstring& path) {
    const std::string narrow = WideToNarrow(path);
    if (mkdir(narrow.c_str(), 0777) == 0) {
        return true;
    }
    struct stat status {};
    // A folder already there counts as success, a plain file of that name does not; errno is
    // tested before stat can change it.
    return errno == EEXIST && stat(narrow.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE* PosixCreateNewFile(const std::wstring& path) {
    // O_EXCL makes the open fail when the path exists, so an existing file is never truncated.
    const int fd = open(WideToNarrow(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}
