/*
 * Finds the program's folder and builds file paths and short texts in fixed-size buffers.
 * InitProgramDir has to run before paths are built from programDir or fileFolders. Each BuildPath
 * call overwrites the last result, so a caller must use or copy a path before the next call.
 */
#include "base/program.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

std::uint32_t tickCount = 0;
char programDir[PathBufferSize] = "";
char pathBuffer[PathBufferSize] = "";
FileFolders fileFolders;

void InitProgramDir() {
    programDir[0] = '\0';
    std::wstring executable;
    if (GetExecutablePath(executable)) {
        const std::string folder = WideToNarrow(RemoveFileName(executable));
        const int length =
            std::snprintf(programDir, PathBufferSize, "%s%c", folder.c_str(), PathSeparator());
        if (length < 0 || static_cast<std::size_t>(length) >= PathBufferSize) {
            programDir[0] = '\0';  // a folder cut short would be another folder
        }
    }
    fileFolders = FindFileFolders(programDir);
}

const char* BuildPath(const char* first, const char* second, const char* third) {
    const int length = std::snprintf(pathBuffer, PathBufferSize, "%s%s%s", first, second, third);
    // snprintf returns the length of the whole path without its terminator, so 259 characters fit
    // and 260 are refused.
    if (first[0] == '\0' || length < 0 || static_cast<std::size_t>(length) >= PathBufferSize) {
        pathBuffer[0] = '\0';
        return nullptr;
    }
    return pathBuffer;
}

void FormatText(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 255 characters and still terminated.
    std::vsnprintf(buffer, TextBufferSize, format, arguments);
    va_end(arguments);
}
