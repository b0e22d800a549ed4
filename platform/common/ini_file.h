// Our own reader of integer values from ini files, with GetPrivateProfileIntW's contract.
#pragma once

#include <string>
#include <vector>

// The value of `key` in `[section]` of the ini text, or `defaultValue` when the section or the
// key is missing. Section and key names match without regard to case, blanks around '=' and
// around names are ignored, lines starting with ';' or '#' are comments, the first occurrence of
// a key wins, and a UTF-8 byte-order mark at the start of the text is skipped. The value is read
// as a decimal integer with an optional sign (digits up to the first other character; no digits
// give 0), wrapped to 32 bits.
unsigned ReadIniIntFromText(const std::string& text, const std::string& section,
                            const std::string& key, int defaultValue);

// The lines of every `[section]` of the ini text, in order, trimmed, without blank lines and
// comments: what GetPrivateProfileSectionW gives, and what ReadIniIntFromText looks keys up in.
std::vector<std::string> ReadIniSectionFromText(const std::string& text,
                                                const std::string& section);

// The names of the ini text's sections, as written between the brackets (trimmed), in order,
// each once (without regard to case: the first spelling is kept).
std::vector<std::string> ReadIniSectionNamesFromText(const std::string& text);

// The same for a file; a file that cannot be read gives `defaultValue`.
unsigned ReadIniIntFromFile(const std::string& path, const std::string& section,
                            const std::string& key, int defaultValue);

// The section's lines from a file, for the seam's ReadIniSection; none when the file cannot be
// read.
std::vector<std::wstring> ReadIniSectionFromFile(const wchar_t* section, const wchar_t* path);

// The section names of a file, for the seam's ReadIniSectionNames; none when it cannot be read.
std::vector<std::wstring> ReadIniSectionNamesFromFile(const wchar_t* path);
