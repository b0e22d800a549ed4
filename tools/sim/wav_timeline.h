// What the pilot heard as one sound file: each callout's .wav placed at the flight time it was
// asked for, overlapping ones mixed. Reads and writes 16-bit PCM RIFF WAVE files only.
#pragma once

#include <string>
#include <vector>

struct HeardSound {
    double seconds;    // flight time, in real time, of the sound request
    std::string path;  // the .wav file the program asked for
};

// Writes the timeline to `out` in the format of the first sound file that can be read; sounds
// whose file is missing, unreadable or of another format are left out and named in `notes`.
// False, writing nothing, when no sound file could be used or `out` cannot be written.
bool WriteWavTimeline(const std::vector<HeardSound>& sounds, const std::string& out,
                      std::vector<std::string>& notes);
