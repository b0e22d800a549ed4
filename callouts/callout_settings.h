// The pilot's own choice of callouts, from the section "Callouts" of "Tarvik.ini": which of them
// are turned off, how loud the sounds the program plays itself are, and the folder the sounds
// come from. Read once at start, like the thresholds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "callouts/callouts.h"

struct CalloutSettings {
    std::array<bool, CalloutCount> turnedOff{};  // by CalloutId; all on by default
    int volumePercent = 100;                     // 0 to 100, the sounds played here
    std::string voiceFolder;                     // as written; empty: the program folder
    bool wholePhrases = false;  // every advisory one whole phrase (whole_phrases.h)
    // The folder the sounds are taken from first, full, with its trailing separator; empty when
    // there is none (none given, missing, or its path too long).
    std::string voicePath;
    std::vector<std::string> lines;    // the section as read, kept by the flight recorder
    std::vector<std::string> notices;  // what is wrong in it, said once at start
};

// The settings of this run; the defaults until LoadCalloutSettings.
extern CalloutSettings calloutSettings;

// Reads the section's lines (as ReadIniSection gives them, each "key=value"):
//   - a callout's name as the catalogue writes it, or "Runway Numbers" for the group "00" to
//     "36" with "Left", "Right" and "Center": 0 turns it off, 1 on (the default);
//   - "Volume": a whole number from 0 to 100 (the default 100);
//   - "VoiceFolder": a folder, absolute or relative to the program folder;
//   - "WholePhrases": 1 speaks every advisory as one whole phrase, 0 (the default) does not.
// Keys match without regard to case or blanks around them; the first line of a key wins; a
// callout's own line wins over the group's; lines starting with ';' or '#' are comments, and a
// value ends where a blank and ';' begin a comment. An unknown key, or a value that is not one
// of the above (which then keeps its default), is listed in `notices`. The voice folder is not
// looked for here.
CalloutSettings ParseCalloutSection(const std::vector<std::string>& lines);

// Reads the section "Callouts" of the program folder's "Tarvik.ini" into calloutSettings and
// looks for the voice folder: one that is not there is a notice, and the program folder's sounds
// are played instead. The file's section headers that the program does not know are notices
// too, before those of the section (ReadSectionHeaderNotices).
void LoadCalloutSettings();

// The start-up notices as one text for the status line ("Tarvik.ini: unknown callout 'Too
// Slow'; ..."); empty when there are none.
std::string CalloutNoticeText();

// Where the sound of a callout comes from: the voice folder's file of that name when the folder
// has it, else the program folder's. Built with BuildPath: null when the path does not fit.
const char* CalloutSoundPath(CalloutId id);
