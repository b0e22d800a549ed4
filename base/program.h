// The program's shared services, below every subsystem that uses them: the tick count, the
// program folder, the path builder and the bounded text formatter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

constexpr std::size_t PathBufferSize = 260;
constexpr std::size_t TextBufferSize = 256;

// Ticks run so far; the first tick is tick 1. Wraps modulo 2^32.
extern std::uint32_t tickCount;

// The program's folder with its trailing separator, narrow. Empty when the folder could not be
// found or does not fit: every path built from it is then refused (see BuildPath).
extern char programDir[PathBufferSize];

// Where the program's files are, found from programDir (see FindFileFolders): every folder is
// programDir except for an installed Linux program.
extern FileFolders fileFolders;

// The one shared result buffer of BuildPath.
extern char pathBuffer[PathBufferSize];

// Fills programDir from the executable's own path, and fileFolders from programDir.
void InitProgramDir();

// Joins first, second and third into pathBuffer and returns it. Returns null, with pathBuffer
// empty, when programDir is unknown (first is an empty programDir) or the path does not fit in
// 260 bytes: a path cut short would name another file.
const char* BuildPath(const char* first, const char* second, const char* third);

// printf-style formatting into a caller's buffer of TextBufferSize bytes.
void FormatText(char* buffer, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
