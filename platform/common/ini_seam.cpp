// The seam's ini read of the Linux layer, where our own reader stands in for the Windows call;
// Tarvik.exe's layer makes the call itself, and the offline platform's serves the sections a
// recording brings (platform/virtual).
#include "platform/common/ini_file.h"
#include "platform/platform.h"

unsigned ReadIniInt(const wchar_t* section, const wchar_t* key, int defaultValue,
                    const wchar_t* path) {
    return ReadIniIntFromFile(WideToNarrow(path), WideToNarrow(section), WideToNarrow(key),
                              defaultValue);
}
