/*
 * Parses ini text line by line, in one forward pass per query, and keeps nothing between calls.
 * The file functions load the whole file into a string on each call and hand it to the text
 * functions, so an edited file is seen at the next read. The integer lookup searches the lines
 * that the section reader returns, which gives both the same rules for headers, comments and
 * blanks.
 */
#include "platform/common/ini_file.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/platform.h"

namespace {

std::string Trim(const std::string& text) {
    // The carriage return counts as blank because std::getline removes only the line feed, so
    // lines ending in CR LF would otherwise keep it.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for a negative char, which a UTF-8 byte can
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

unsigned ParseInteger(const std::string& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    // Unsigned arithmetic makes overflow wrap: "4294967297" gives 1, and "-5" gives 4294967291,
    // which a caller converting to int sees as -5.
    std::uint32_t result = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        result = result * 10u + static_cast<std::uint32_t>(value[i] - '0');
    }
    return negative ? 0u - result : result;
}

// A byte-order mark that an editor wrote at the start would hide a header on the first line.
std::string WithoutByteOrderMark(const std::string& text) {
    constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
    return text.starts_with(Utf8ByteOrderMark) ? text.substr(3) : text;
}

}  // namespace

std::vector<std::string> ReadIniSectionFromText(const std::string& text,
                                                const std::string& section) {
    std::vector<std::string> found;
    std::istringstream lines(WithoutByteOrderMark(text));
    std::string line;
    // Lines before the first header belong to no section and are dropped.
    bool inSection = false;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // A header without its ']' ends the current section, so the lines after it are dropped
            // until a matching header. Text after the ']' is ignored: "[ Main ] x" names "Main".
            const std::size_t close = line.find(']');
            inSection =
                close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), section);
        } else if (inSection) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::string> ReadIniSectionNamesFromText(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream lines(WithoutByteOrderMark(text));
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        const std::size_t close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos) {
            continue;
        }
        const std::string name = Trim(line.substr(1, close - 1));
        bool seen = false;
        // A linear search keeps the names in file order. One entry per name is enough, since
        // ReadIniSectionFromText joins all sections of that name.
        for (const std::string& known : names) {
            seen = seen || SameName(known, name);
        }
        if (!seen) {
            names.push_back(name);
        }
    }
    return names;
}

unsigned ReadIniIntFromText(const std::string& text, const std::string& section,
                            const std::string& key, int defaultValue) {
    for (const std::string& line : ReadIniSectionFromText(text, section)) {
        // The first '=' splits the line, so a value may contain more of them. A key with nothing
        // after the '=' gives 0, not the default.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && SameName(Trim(line.substr(0, equals)), key)) {
            return ParseInteger(Trim(line.substr(equals + 1)));
        }
    }
    return static_cast<unsigned>(defaultValue);
}

namespace {

// The file's text; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text) {
    // An empty file still counts as read: it gives empty text and so no sections.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

}  // namespace

unsigned ReadIniIntFromFile(const std::string& path, const std::string& section,
                            const std::string& key, int defaultValue) {
    std::string text;
    if (!ReadText(path, text)) {
        return static_cast<unsigned>(defaultValue);
    }
    return ReadIniIntFromText(text, section, key, defaultValue);
}

std::vector<std::wstring> ReadIniSectionFromFile(const wchar_t* section, const wchar_t* path) {
    std::vector<std::wstring> lines;
    std::string text;
    // An unreadable file and a missing section both give an empty list, so the caller cannot tell
    // them apart.
    if (ReadText(WideToNarrow(path), text)) {
        for (const std::string& line : ReadIniSectionFromText(text, WideToNarrow(section))) {
            lines.push_back(NarrowToWide(line));
        }
    }
    return lines;
}

std::vector<std::wstring> ReadIniSectionNamesFromFile(const wchar_t* path) {
    std::vector<std::wstring> names;
    std::string text;
    if (ReadText(WideToNarrow(path), text)) {
        for (const std::string& name : ReadIniSectionNamesFromText(text)) {
            names.push_back(NarrowToWide(name));
        }
    }
    return names;
}
