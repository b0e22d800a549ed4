// tarvik-runway-convert: builds a runway file for Tarvik from the OurAirports runway table or
// from the apt.dat of X-Plane or FlightGear scenery.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/runway_convert/input_file.h"
#include "tools/runway_convert/runway_convert.h"

namespace {

// Starts each message in place of argv[0], so the messages stay the same when the program is
// started under another name.
constexpr const char* Name = "tarvik-runway-convert";

// The text is a printf format with Name as its one argument, so a percent sign added to it must be
// doubled. An example of the number rule it gives: 27R is written as 272 and 09 as 90.
void PrintUsage(std::FILE* to) {
    std::fprintf(
        to,
        "Usage: %s [--airport IDENT]... INPUT [OUTPUT]\n"
        "\n"
        "Turns runway data INPUT into a runway file for Tarvik (\"r4.csv\"), written to OUTPUT\n"
        "or to standard output: one line per runway end,\n"
        "\n"
        "  airport, number x 10 + designator (0 none, 1 L, 2 R, 3 C, 9 other\n"
        "  letter), latitude, longitude, elevation ft, true heading, length ft,\n"
        "  surface, width ft, 0, 0, 0, displaced threshold ft\n"
        "\n"
        "INPUT is one of these, told apart by its first line (no option needed):\n"
        "  - the OurAirports runway table (runways.csv), whose first line names its columns;\n"
        "  - apt.dat, the airport file of X-Plane and FlightGear scenery (versions 850 to\n"
        "    1100), whose first line is \"I\" or \"A\": FlightGear's is\n"
        "    FG_ROOT/Airports/apt.dat.gz, X-Plane's the apt.dat in the folder \"Earth nav\n"
        "    data\" of Global Airports or of a scenery package.\n"
        "Either may be gzip-compressed (found by its content, whatever the file name).\n"
        "\n"
        "Ends without a position, idents without a runway number (helipads, water lanes\n"
        "such as NW), closed runways and water runways (a water surface, or an end such as\n"
        "04W) are left out. An end without a true heading takes the bearing towards the\n"
        "opposite end, or is left out when that end has no position.\n"
        "From apt.dat, each end's heading is the bearing towards the other end and the\n"
        "length the distance between the ends; the elevation is the airport's; runways of\n"
        "closed airports (name starting with \"[X]\"), water runways and helipads are left\n"
        "out.\n"
        "\n"
        "Options:\n"
        "  --airport IDENT   keep only this airport (may be given more than once)\n"
        "  --help            show this text\n"
        "\n"
        "Exit status: 0 done, 1 the input could not be read or holds a fault (the output is\n"
        "then not written), 2 wrong usage. A summary goes to standard error.\n",
        Name);
}

// Status 2 is kept for a wrong command line; a fault in reading or writing ends with 1.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", Name, message.c_str(), Name);
    return 2;
}

}  // namespace

// Data passes through whole stages: InputFile decompresses, ConvertRunways fills a string in
// memory, and the output is opened only after both the reading and the conversion are known to
// have succeeded. The summary and warnings come last and do not change the exit status.
int main(int argc, char** argv) {
    ConvertOptions options;
    std::string input;
    std::string output;
    // Counts the arguments that are not options: the first is the input, the second the output, a
    // third is refused. A lone "-" counts as a path too, not as standard input or output.
    int paths = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (argument == "--airport") {
            // The bound is tested first, because argv[argc] is a null pointer and must not be
            // indexed.
            if (i + 1 == argc || argv[i + 1][0] == '\0') {
                return UsageError("--airport needs an airport ident");
            }
            std::string ident = argv[++i];
            for (char& c : ident) {
                // Idents are compared exactly with those in the input, so "eddf" has to become
                // "EDDF" to match. The cast to unsigned char is needed because toupper is
                // undefined for negative char values.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            // When no ident is ever added, the empty set means that every airport is kept.
            options.airports.insert(ident);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return UsageError("unknown option '" + argument + "'");
        } else if (paths == 0) {
            input = argument;
            ++paths;
        } else if (paths == 1) {
            output = argument;
            ++paths;
        } else {
            return UsageError("too many arguments");
        }
    }
    if (paths == 0) {
        return UsageError("no input file");
    }

    InputFile file;
    // gzopen can fail without setting errno, for instance when memory runs out; clearing it keeps
    // an older, unrelated error out of the message.
    errno = 0;
    if (!file.Open(input)) {
        std::fprintf(stderr, "%s: %s: cannot open: %s\n", Name, input.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // The stream only points to the file and does not own it, so the file has to be declared first
    // and outlive it.
    std::istream in(&file);
    // The whole result is built first: a fault in the input leaves no half-written file.
    std::ostringstream converted;
    ConvertSummary summary;
    ConvertError error;
    // The result is held back rather than tested at once. A read fault looks like the end of the
    // file to the converters, and a table cut exactly between two rows even converts with success,
    // so true alone does not prove that the whole input was read.
    const bool convertedAll = ConvertRunways(in, converted, options, summary, error);
    // A read fault comes first: the conversion may have stopped at the cut it left.
    if (!file.Fault().empty() || in.bad()) {
        std::fprintf(stderr, "%s: %s: read error: %s\n", Name, input.c_str(),
                     file.Fault().empty() ? "cannot read" : file.Fault().c_str());
        return 1;
    }
    if (!convertedAll) {
        std::fprintf(stderr, "%s: %s:%ld: %s\n", Name, input.c_str(), error.line,
                     error.message.c_str());
        return 1;
    }

    const std::string text = converted.str();
    if (output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // The last of the text may still be in the stdio buffer. Flushing here turns a failure of
        // that write into status 1, which could no longer be returned once main has ended.
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write to standard output\n", Name);
            return 1;
        }
    } else {
        // Opening empties an existing file, which is why it waits until the conversion has
        // succeeded. Binary mode keeps each line end a single byte on every platform.
        std::ofstream out(output, std::ios::binary);
        if (out) {
            out << text;
            // Closing writes out what is still buffered and marks the stream as failed when that
            // goes wrong, so the one test below covers opening, writing and closing. Left to the
            // destructor, such a failure would go unseen.
            out.close();
        }
        if (!out) {
            std::fprintf(stderr, "%s: %s: cannot write: %s\n", Name, output.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // Only the apt.dat conversion sets a version, so 0 means the runway table. Everything from
    // here on goes to stderr, because stdout may be carrying the runway file.
    if (summary.aptDatVersion == 0) {
        std::fprintf(
            stderr,
            "%s: %zu runways read, %zu runway ends written (%zu headings worked out from both "
            "ends); left out: %zu closed runways, %zu water runways, %zu ends without a "
            "position, %zu without a heading, %zu without a runway number\n",
            Name, summary.runways, summary.endsWritten, summary.headingsDerived,
            summary.closedRunways, summary.waterRunways, summary.endsWithoutPosition,
            summary.endsWithoutHeading, summary.endsWithoutNumber);
    } else {
        // Here endsWithoutHeading counts ends that share one position, two for each such runway,
        // since no bearing can be worked out between them. The derived headings are not shown:
        // every apt.dat heading is derived, so their number equals the ends written.
        std::fprintf(stderr,
                     "%s: apt.dat version %d%s: %zu airports, %zu land runways read, %zu runway "
                     "ends written; left out: %zu runways of closed airports, %zu water runways, "
                     "%zu helipads, %zu ends without a runway number, %zu ends of runways whose "
                     "ends are in one place\n",
                     Name, summary.aptDatVersion, file.Compressed() ? " (gzip)" : "",
                     summary.airports, summary.runways, summary.endsWritten, summary.closedRunways,
                     summary.waterRunways, summary.helipads, summary.endsWithoutNumber,
                     summary.endsWithoutHeading);
        // The conversion refuses versions below 850 but has no upper limit, so a file of version
        // 1200 is converted and only warned about here.
        if (summary.aptDatVersion > 1100) {
            std::fprintf(stderr,
                         "%s: warning: apt.dat version %d is newer than 1100, the newest this "
                         "converter knows; its runway rows were read as version 1100's\n",
                         Name, summary.aptDatVersion);
        }
    }
    // An airport counts as found before its closed runways are sorted out, so one with nothing but
    // closed runways gets no warning although no line was written for it.
    for (const std::string& airport : options.airports) {
        if (summary.airportsFound.count(airport) == 0) {
            std::fprintf(stderr, "%s: warning: no runway of %s in %s\n", Name, airport.c_str(),
                         input.c_str());
        }
    }
    return 0;
}
