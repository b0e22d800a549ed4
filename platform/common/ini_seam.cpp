// The seam's ini read wherever our own reader stands in for the Windows call (the Linux layer,
// the offline platform); Tarvik.exe's layer makes the call itself.
#include "platform/common/ini_file.h"
#include "platform/platform.h"

unsigned ReadIniInt(const wchar_t* section, const wchar_t* key, int defaultValue,
                    const wchar_t* path) {
    return ReadIniIntFromFile(WideToNarrow(path), WideToNarrow(section), WideToNarrow(key),
                              defaultValue);
}
