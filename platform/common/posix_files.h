// The files of the seam on a POSIX system, for the Linux layer and the offline platform.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

LocalTime PosixLocalTime();
bool PosixMakeFolder(const std::wstring& path);

std::FILE* PosixCreateNewFile(const std::wstring& path);
