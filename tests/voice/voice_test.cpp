// The voice pack the build speaks: one sound file per callout of the catalogue, named exactly as
// the catalogue names it, 16-bit PCM, short enough for the runway announcement's timing, at full
// level without clipping or silence at its ends, and heard as its own words by a recogniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "callouts/callouts.h"

namespace {

namespace fs = std::filesystem;

const fs::path VoiceDir = TARVIK_VOICE_DIR;

struct CalloutWords {
    std::string name;
    std::string words;
};

// The committed table: "name<TAB>words" lines, '#' lines are comments.
std::vector<CalloutWords> ReadWordTable() {
    // A file that cannot be opened gives no lines and so an empty table. A line without a tab is
    // passed over silently; the tests notice either through the comparison with the catalogue.
    std::ifstream file(TARVIK_SOURCE_DIR "/resources/voice/callout_words.tsv");
    std::vector<CalloutWords> table;
    for (std::string line; std::getline(file, line);) {
        const std::size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos) {
            table.push_back({line.substr(0, tab), line.substr(tab + 1)});
        }
    }
    return table;
}

std::string SoundPath(const std::string& name) {
    return (VoiceDir / (name + ".wav")).string();
}

struct WaveFile {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int16_t> samples;  // interleaved
    bool complete = false;              // RIFF/WAVE with a format chunk and then a data chunk

    // Needs `complete`, which guarantees that channels and sampleRate are not 0. The samples of
    // all channels are counted together: 32000 of them in two channels at 16000 Hz last one
    // second.
    double Seconds() const {
        return static_cast<double>(samples.size()) / channels / static_cast<double>(sampleRate);
    }
};

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: for the bytes 34 12 and width 2 the value becomes 0x12,
    // then 0x1234. The cast keeps bytes from 0x80 up from being sign-extended, and at() throws
    // beyond the end instead of reading on.
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

WaveFile ReadWave(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    WaveFile wave;
    // The RIFF size field leaves out the first 8 bytes, so a file of 1008 bytes must say 1000. A
    // missing file reads as empty and stops at the first test, before the subtraction could wrap.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
        LittleEndian(bytes, 4, 4) != bytes.size() - 8) {
        return wave;
    }
    for (std::size_t chunk = 12; chunk + 8 <= bytes.size();) {
        const std::uint32_t size = LittleEndian(bytes, chunk + 4, 4);
        const std::size_t body = chunk + 8;
        if (size > bytes.size() - body) {
            return wave;
        }
        if (bytes.compare(chunk, 4, "fmt ") == 0 && size >= 16) {
            wave.formatTag = static_cast<std::uint16_t>(LittleEndian(bytes, body, 2));
            wave.channels = static_cast<std::uint16_t>(LittleEndian(bytes, body + 2, 2));
            wave.sampleRate = LittleEndian(bytes, body + 4, 4);
            wave.bitsPerSample = static_cast<std::uint16_t>(LittleEndian(bytes, body + 14, 2));
        } else if (bytes.compare(chunk, 4, "data") == 0 && wave.bitsPerSample == 16) {
            // Only reached when a format chunk with 16 bits per sample came first; an earlier data
            // chunk is skipped like an unknown one. An odd last byte is left out: 3 data bytes
            // give one sample.
            for (std::size_t at = body; at + 1 < body + size; at += 2) {
                wave.samples.push_back(static_cast<std::int16_t>(LittleEndian(bytes, at, 2)));
            }
            wave.complete = wave.channels > 0 && wave.sampleRate > 0;
            return wave;
        }
        // RIFF chunks begin at even offsets, so a chunk of 5 bytes is followed by one padding byte
        // that its size does not count.
        chunk = body + size + (size & 1);
    }
    return wave;
}

// The runway announcement plays "Approaching" or "On Runway", the number and the designator
// 1.2 s apart; the other callouts may last 2 s.
double LongestAllowed(CalloutId id) {
    // A longer sound would still be playing when the next part is due. Ids 0 to 36 share the short
    // limit with the five named ones.
    const bool announcement = id <= 36 || id == CalloutApproaching || id == CalloutOnRunway ||
                              id == CalloutLeft || id == CalloutRight || id == CalloutCenter;
    return announcement ? 1.2 : 2.0;
}

TEST(VoiceTable, GivesWordsToEveryCalloutOfTheCatalogueOnce) {
    const std::vector<CalloutWords> table = ReadWordTable();
    // A multiset, so that a name listed twice makes the comparison below fail; a set would hide
    // it.
    std::multiset<std::string> names;
    std::set<std::string> phrases;
    for (const CalloutWords& entry : table) {
        names.insert(entry.name);
        EXPECT_TRUE(phrases.insert(entry.words).second) << "said twice: " << entry.words;
        // The words go unescaped into the recogniser's grammar, where characters such as | and ;
        // are syntax.
        EXPECT_EQ(entry.words.find_first_not_of("abcdefghijklmnopqrstuvwxyz "), std::string::npos)
            << entry.name << ": " << entry.words;
    }
    const std::multiset<std::string> catalogue(CalloutNames, CalloutNames + CalloutCount);
    EXPECT_EQ(names, catalogue);
}

TEST(VoicePack, HoldsOneSoundFilePerCalloutAndTheLicence) {
    std::set<std::string> expected{"VOICE-LICENSE.txt"};
    for (CalloutId id = 0; id < CalloutCount; ++id) {
        expected.insert(std::string(CalloutNames[id]) + ".wav");
    }
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(VoiceDir)) {
        found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected);

    std::ifstream licence(VoiceDir / "VOICE-LICENSE.txt");
    const std::string text((std::istreambuf_iterator<char>(licence)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Carnegie Mellon University"), std::string::npos);
    EXPECT_NE(text.find("Permission is hereby granted"), std::string::npos);
}

TEST(VoicePack, EverySoundIsShortPcmAtFullLevelWithoutClippingOrSilentEnds) {
    constexpr int FullScale = 32767;
    // The limits are cut to whole sample values: a peak of 31783 at most and 26213 at least, and
    // 327 as the start of sound.
    constexpr int LoudestPeak = static_cast<int>(0.97 * FullScale);     // -0.3 dBFS
    constexpr int QuietestPeak = static_cast<int>(0.80 * FullScale);    // -1.9 dBFS
    constexpr int SoundThreshold = static_cast<int>(0.01 * FullScale);  // -40 dBFS: speech
    constexpr double SilentEndMargin = 0.05;  // seconds at either end below it
    std::string longest;
    double longestSeconds = 0;
    for (CalloutId id = 0; id < CalloutCount; ++id) {
        SCOPED_TRACE(SoundPath(CalloutNames[id]));
        const WaveFile wave = ReadWave(SoundPath(CalloutNames[id]));
        ASSERT_TRUE(wave.complete);
        EXPECT_EQ(wave.formatTag, 1);  // PCM
        EXPECT_EQ(wave.bitsPerSample, 16);
        ASSERT_FALSE(wave.samples.empty());

        EXPECT_LE(wave.Seconds(), LongestAllowed(id));
        if (wave.Seconds() > longestSeconds) {
            longestSeconds = wave.Seconds();
            longest = CalloutNames[id];
        }

        int peak = 0;
        std::size_t clippedRun = 0;
        std::size_t longestClippedRun = 0;
        for (const std::int16_t sample : wave.samples) {
            // Widened to int before abs, since -32768 has no positive counterpart in 16 bits.
            peak = std::max(peak, std::abs(int{sample}));
            clippedRun = std::abs(int{sample}) >= FullScale ? clippedRun + 1 : 0;
            longestClippedRun = std::max(longestClippedRun, clippedRun);
        }
        EXPECT_GE(peak, QuietestPeak);
        EXPECT_LE(peak, LoudestPeak);
        EXPECT_LT(longestClippedRun, 2u);

        auto loud = [&](std::int16_t sample) { return std::abs(int{sample}) >= SoundThreshold; };
        // Both are distances in samples, from the front and, through the reverse iterators, from
        // the back. In a 16000 Hz mono file up to 800 quiet samples pass at either end. If nothing
        // reached the threshold, the whole length would count as silent.
        const auto first = std::find_if(wave.samples.begin(), wave.samples.end(), loud);
        const auto last = std::find_if(wave.samples.rbegin(), wave.samples.rend(), loud);
        const double perSecond = static_cast<double>(wave.sampleRate) * wave.channels;
        EXPECT_LE((first - wave.samples.begin()) / perSecond, SilentEndMargin);
        EXPECT_LE((last - wave.samples.rbegin()) / perSecond, SilentEndMargin);
    }
    std::cout << "Longest sound: \"" << longest << ".wav\", " << longestSeconds << " s\n";
}

// Runs pocketsphinx over every sound with a grammar of the table's phrases only: each sound must
// be heard as its own words. The recogniser reads 16 kHz mono: it gets converted copies, with
// some silence around the words as a microphone would give.
TEST(VoicePack, RecogniserHearsEverySoundAsItsOwnCallout) {
    const std::vector<CalloutWords> table = ReadWordTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(CalloutCount));
    const fs::path work = TARVIK_RECOGNISER_WORK_DIR;
    // Removes what an earlier run left, so that its hypotheses cannot be taken for this run's.
    fs::remove_all(work);
    fs::create_directories(work);

    std::ofstream grammar(work / "callouts.jsgf");
    grammar << "#JSGF V1.0;\ngrammar callouts;\npublic <callout> = ";
    std::ofstream control(work / "sounds.ctl");
    for (std::size_t i = 0; i < table.size(); ++i) {
        grammar << (i > 0 ? " | " : "") << table[i].words;
        // The row number is the link between the table and the recogniser's answers: soundN in the
        // control file is row N, and comes back in the result.
        const std::string utterance = "sound" + std::to_string(i);
        control << utterance << '\n';
        const std::string convert = std::string("\"" SOX_PROGRAM "\" \"") +
                                    SoundPath(table[i].name) + "\" -r 16000 -c 1 -b 16 \"" +
                                    (work / (utterance + ".wav")).string() + "\" pad 0.3 0.3";
        ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    }
    grammar << ";\n";
    // Closing writes out what the streams still buffer; the recogniser is another process and
    // reads both files from disk.
    grammar.close();
    control.close();

    const fs::path hypotheses = work / "heard.txt";
    // The recogniser adds .wav to each control name and skips the 44 header bytes of the converted
    // copies to read them as raw samples.
    const std::string recognise =
        std::string("\"" POCKETSPHINX_BATCH "\" -hmm \"" POCKETSPHINX_MODEL "/en-us\"") +
        " -dict \"" POCKETSPHINX_MODEL "/cmudict-en-us.dict\" -adcin yes -adchdr 44" +
        " -cepext .wav -cepdir \"" + work.string() + "\" -ctl \"" + (work / "sounds.ctl").string() +
        "\" -jsgf \"" + (work / "callouts.jsgf").string() + "\" -hyp \"" + hypotheses.string() +
        "\" >\"" + (work / "pocketsphinx.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(recognise.c_str()), 0) << recognise;

    // Each line: "<words heard> (soundN <score>)".
    std::map<std::string, std::string> heard;
    std::ifstream result(hypotheses);
    for (std::string line; std::getline(result, line);) {
        // In "on runway (sound3 -1234)" the bracket is at 10 and the space after it at 17, so the
        // key is the 17 - 10 - 1 = 6 characters sound3 and the words are the first 9. A line that
        // starts with the bracket gives empty words.
        const std::size_t open = line.rfind('(');
        if (open != std::string::npos) {
            const std::string utterance = line.substr(open + 1, line.find(' ', open) - open - 1);
            heard[utterance] = line.substr(0, open > 0 ? open - 1 : 0);
        }
    }
    int recognised = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // operator[] makes an empty entry for a sound without a line in the result, which then
        // fails as not heard.
        const std::string& words = heard["sound" + std::to_string(i)];
        EXPECT_EQ(words, table[i].words) << table[i].name << ".wav";
        recognised += words == table[i].words;
    }
    std::cout << recognised << " of " << table.size() << " sounds heard as their own callout\n";
}

}  // namespace
