// tarvik-soak: flies many randomised flights through the replay, each twice, and checks what the
// program said against what every flight must keep to, whatever the flight: the same timeline
// both times, at most one callout a tick, every callout one of the catalogue under its own name,
// every message a landing report, every status line one of the program's three (the link's state
// with the settings' notice at start).
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "callouts/callouts.h"
#include "standin/flight_file.h"
#include "tools/replay/replay.h"

namespace fs = std::filesystem;

namespace {

// Printed by --help ahead of Help, and by Refuse after its one-line reason, so it stays short and
// ends in a newline.
const char* const Usage =
    "usage: tarvik-soak [--flights N] [--seed S] [--first I] [--work DIR] [--whole-phrases]\n"
    "                   RUNWAYS...\n";

const char* const Help =
    "\n"
    "Generates N flights from the seed S and flies each through the replay (the real program on\n"
    "virtual time against the built-in simulator stand-in) twice. Each flight is made around the\n"
    "runway ends of one of the RUNWAYS files (r4.csv layout), which is its program folder's\n"
    "r4.csv: taxiing, take-offs (some rejected, some after long holds), approaches with landings\n"
    "anywhere on or off the runway and go-arounds, climbs and descents through the reload\n"
    "heights, rows with extreme values, abrupt jumps, rows left out (the last one then holds),\n"
    "and a Tarvik.ini with ordinary, extreme, malformed or no values.\n"
    "\n"
    "  --flights N   the number of flights (default 1000)\n"
    "  --seed S      the seed (default 1); flight I of seed S is the same flight on every\n"
    "                run of this build with the same RUNWAYS files in the same order\n"
    "  --first I     the number of the first flight (default 0): --first I --flights 1 flies\n"
    "                flight I alone\n"
    "  --work DIR    the program folder the flights are flown in (default: a new folder in\n"
    "                /tmp, removed after a clean run)\n"
    "  --whole-phrases  fly each flight instead with WholePhrases=0 added to its Tarvik.ini the\n"
    "                second time, and a third time with WholePhrases=1 (and, in some flights,\n"
    "                the runway numbers, or Left and Right, or Flaps and On Taxiway turned off)\n"
    "  --help        this text\n"
    "\n"
    "Each flight must give the same timeline, errors and exit status both times; exit status 0\n"
    "and no errors; at most one callout per tick; callout ids 0 to 58, each with its own name;\n"
    "messages only of the form \"[Tarvik Landing Report] V/S=<n>fpm, Centerline Dev.=<n>ft,\n"
    "Touchdown Dist.=<n>ft\"; status lines \"Waiting for connection with FS...\", \"Connected\n"
    "with FS!\" (once followed by the notice of the settings' section [OTHER] when they have\n"
    "one) or \"Updated <n> runways.\"; known phase names; ticks never going back.\n"
    "With --whole-phrases, the third run must also keep to whole phrases: every runway number\n"
    "directly after its \"Approaching\" (6 ticks) or \"On Runway\" (7 ticks), every designator\n"
    "directly after its number (6 ticks), every \"Approaching\" and \"On Runway\" directly\n"
    "followed by its number unless the numbers are turned off (or a runway load or the end of\n"
    "the run cuts it short), at least 6 ticks between two callouts, no phrase begun more than\n"
    "20 ticks late, and nothing replaced: every callout the first run heard (or showed turned\n"
    "off) more than 90 ticks before the end and the next runway load is heard, shown turned off\n"
    "or dropped in the third as often. The summary gives the phrases heard, begun late and\n"
    "dropped, the longest wait, and how many flights broke the first three rules by default.\n"
    "\n"
    "Progress goes to standard error every few seconds; a summary to standard output. On the\n"
    "first flight that breaks a rule it stops, says what broke and leaves the flight in DIR\n"
    "(flight.csv, r4.csv, Tarvik.ini) for tarvik-replay. A crash leaves it there the same way.\n"
    "\n"
    "Exit status: 0 when every flight kept to the rules; 1 when one did not; 2 for a bad command\n"
    "line or an unreadable RUNWAYS file.\n";

constexpr double FeetPerDegree = 364566.93;
// Feet flown in one tick at one knot: 6076.12 feet an hour, through 3600 seconds, through 5 ticks
// a second, about 0.3376. At 100 knots the aircraft moves about 33.8 feet a tick. The same 5 ticks
// a second stand behind the 300 in Step and the hours in the final summary.
constexpr double FeetPerTickPerKnot = 6076.12 / 3600.0 / 5.0;
constexpr double DegreesPerRadian = 57.29577958;

// Heading is in degrees and length in feet; latitude and longitude are those of the threshold that
// Place and Offsets measure from.
struct RunwayEnd {
    double latitude;
    double longitude;
    double heading;
    double length;
};

// The text goes unchanged into the program folder as r4.csv, while the ends serve only to place
// the aircraft, so a line that RunwayEnds passes over still reaches the program.
struct RunwayFile {
    std::string path;
    std::string text;
    std::vector<RunwayEnd> ends;
};

// The runway ends of a file, for placing flights: columns 3, 4, 6 and 7 of each line that has
// them as numbers.
std::vector<RunwayEnd> RunwayEnds(const std::string& text) {
    std::vector<RunwayEnd> ends;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<double> columns;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) {
            // When strtod finds no number it leaves `end` at the start of the field, which is how
            // words and empty fields become NAN here. It reads only the leading number, so "12abc"
            // counts as 12.
            char* end = nullptr;
            columns.push_back(std::strtod(field.c_str(), &end));
            if (end == field.c_str()) {
                columns.back() = NAN;
            }
        }
        // Columns are counted from 0 here. A heading line of words turns into NANs and is passed
        // over, and isfinite also turns away fields spelt "inf" or "nan", which strtod does
        // accept.
        if (columns.size() >= 7 && std::isfinite(columns[2]) && std::isfinite(columns[3]) &&
            std::isfinite(columns[5]) && std::isfinite(columns[6])) {
            // A runway shorter than 500 feet is taken as 500, which keeps the ranges drawn from
            // the length, such as the start of a take-off, from shrinking to nothing or turning
            // round.
            ends.push_back({columns[2], columns[3], columns[5], std::max(columns[6], 500.0)});
        }
    }
    return ends;
}

// Draws from the standard's own engine with conversions of our own: the library's distributions
// give other numbers with other libraries.
struct Random {
    std::mt19937_64 engine;

    explicit Random(std::uint64_t seed) : engine(seed) {}

    // The top 53 bits of one draw, scaled by two to the power of -53, give a fraction from 0 up to
    // but not including 1. A fraction of 0.5 makes Real(-30, 30) return 0.
    double Real(double low, double high) {
        return low + (high - low) * static_cast<double>(engine() >> 11) * 0x1p-53;
    }
    // Both bounds can come up: Whole(0, 4) takes the draw modulo 5, so a draw of 13 gives 3.
    // `high` must not be below `low`, for with `high` one less the modulus would be 0.
    std::int64_t Whole(std::int64_t low, std::int64_t high) {
        return low +
               static_cast<std::int64_t>(engine() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Takes one draw whatever `p` is, so changing a probability does not by itself shift the draws
    // that follow. Chance(1.0) is true every time, as Real stays below 1.
    bool Chance(double p) { return Real(0.0, 1.0) < p; }
    template <typename T>
    const T& Pick(const std::vector<T>& from) {
        // The vector must not be empty, or the range handed to Whole has no number in it. The
        // reference returned points into the vector and lasts no longer than its element.
        return from[static_cast<std::size_t>(Whole(0, static_cast<std::int64_t>(from.size()) - 1))];
    }
};

// The SplitMix64 step: inputs that differ by one bit give outputs that look unrelated, and no two
// inputs share an output. The additions and multiplications are meant to wrap.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: 370 gives
// 10, and -10 gives 350.
double Wrap360(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Flies the aircraft tick by tick, one row a tick, until the flight has its length.
struct Pilot {
    // Shared with the caller, which goes on drawing from the same engine for the file's text after
    // the flying. A draw added, removed or moved in a manoeuvre therefore changes what follows in
    // the flight, and with it what a seed and flight number stand for.
    Random& random;
    std::size_t length;
    // The state carries over from one manoeuvre to the next wherever the next does not set a
    // value. Cruise, for one, leaves the flaps as they were.
    AircraftValues now;
    std::vector<AircraftValues> rows;

    // Manoeuvres ask this before they add a row, so they break off in the middle and the rows
    // never exceed `length`.
    bool Done() const { return rows.size() >= length; }

    // Moves first and records afterwards, so a row holds the position reached with the speed and
    // heading it carries.
    void Step() {
        const double feet = now.groundSpeed * FeetPerTickPerKnot;
        const double heading = now.heading / DegreesPerRadian;
        now.latitude =
            std::clamp(now.latitude + feet * std::cos(heading) / FeetPerDegree, -90.0, 90.0);
        // A degree of longitude shrinks with the cosine of the latitude. The floor of 0.001 keeps
        // the division below finite at the poles, where the cosine comes to nothing.
        const double scale = std::max(std::cos(now.latitude / DegreesPerRadian), 1e-3);
        // Shifting by 180 before the wrap and back after it carries the aircraft over the date
        // line: 179.9 plus 0.2 degrees becomes -179.9.
        now.longitude =
            Wrap360(now.longitude + 180.0 + feet * std::sin(heading) / (FeetPerDegree * scale)) -
            180.0;
        // Vertical speed is in feet a minute and a minute has 300 ticks, so -600 lowers the
        // aircraft by 2 feet a tick. On the ground the height stays put even while a vertical
        // speed is still set.
        if (!now.onGround) {
            now.radioAltitude = std::max(0.0, now.radioAltitude + now.verticalSpeed / 300.0);
        }
        rows.push_back(now);
    }

    // Flies `ticks`, the speed changing evenly to `gs`, turning by `turn` degrees evenly, at the
    // vertical speed `vs`.
    void Fly(std::int64_t ticks, double gs, double turn, double vs) {
        // Kept because the loop overwrites now.groundSpeed. Working from the start value makes the
        // last tick land on `gs`: from 0 to 100 knots in 50 ticks adds 2 knots a tick.
        const double startGs = now.groundSpeed;
        now.verticalSpeed = vs;
        // With 0 ticks no row is added, nothing is divided by `ticks`, and the speed and heading
        // stay as they were; only the vertical speed has been set.
        for (std::int64_t i = 1; i <= ticks && !Done(); ++i) {
            now.groundSpeed =
                startGs + (gs - startGs) * static_cast<double>(i) / static_cast<double>(ticks);
            now.heading = Wrap360(now.heading + turn / static_cast<double>(ticks));
            Step();
        }
    }

    // Puts the aircraft `along` feet down the runway from its threshold and `cross` feet right of
    // its centre line.
    void Place(const RunwayEnd& runway, double along, double cross) {
        // Turns runway axes into east and north. On a heading of 90, 1000 feet along is 1000 feet
        // east, and 50 feet right of the centre line is 50 feet south.
        const double h = runway.heading / DegreesPerRadian;
        const double east = along * std::sin(h) + cross * std::cos(h);
        const double north = along * std::cos(h) - cross * std::sin(h);
        now.latitude = std::clamp(runway.latitude + north / FeetPerDegree, -90.0, 90.0);
        const double scale = std::max(std::cos(runway.latitude / DegreesPerRadian), 1e-3);
        now.longitude = Wrap360(runway.longitude + 180.0 + east / (FeetPerDegree * scale)) - 180.0;
    }

    // Along-track and cross-track feet of the aircraft from the runway's threshold.
    void Offsets(const RunwayEnd& runway, double& along, double& cross) const {
        // Undoes the turn made in Place, using the cosine of the threshold's latitude again, so
        // that a point placed at some `along` and `cross` reads back as about the same two
        // numbers. It multiplies by the cosine and so needs no floor.
        const double h = runway.heading / DegreesPerRadian;
        const double scale = std::cos(runway.latitude / DegreesPerRadian);
        const double east = (now.longitude - runway.longitude) * FeetPerDegree * scale;
        const double north = (now.latitude - runway.latitude) * FeetPerDegree;
        along = east * std::sin(h) + north * std::cos(h);
        cross = east * std::cos(h) - north * std::sin(h);
    }

    // Drops the aircraft up to 2000 feet beyond either end and 1500 feet to either side, so some
    // rows are on the runway and some off it. The speed is not reset: the first leg changes it
    // from whatever the last manoeuvre left.
    void Taxi(const RunwayEnd& runway) {
        Place(runway, random.Real(-2000, runway.length + 2000), random.Real(-1500, 1500));
        now.heading = random.Real(0, 360);
        now.onGround = true;
        now.radioAltitude = 0;
        now.verticalSpeed = 0;
        now.flaps = static_cast<std::int32_t>(random.Whole(0, 4));
        for (std::int64_t legs = random.Whole(2, 8); legs > 0 && !Done(); --legs) {
            // About one leg in seven ends at 40 to 90 knots, far above an ordinary taxi speed.
            const double gs = random.Chance(0.15) ? random.Real(40, 90) : random.Real(0, 35);
            // C++ does not fix the order in which arguments are evaluated, so another compiler may
            // hand these two draws out the other way round. That is why Help promises the same
            // flight only for the same build.
            Fly(random.Whole(10, 300), gs, random.Real(-180, 180), 0);
        }
    }

    // Starts from 200 feet before the threshold to halfway down, a little off the centre line and
    // up to 5 degrees off the heading, then holds, accelerates, and either stops again or climbs
    // away.
    void TakeOff(const RunwayEnd& runway) {
        Place(runway, random.Real(-200, runway.length / 2), random.Real(-120, 120));
        now.heading = Wrap360(runway.heading + random.Real(-5, 5));
        now.onGround = true;
        now.groundSpeed = 0;
        now.radioAltitude = 0;
        now.verticalSpeed = 0;
        now.flaps = static_cast<std::int32_t>(random.Whole(0, 4));
        // Three take-offs in ten stand still for up to 1500 ticks, which is 300 seconds; the
        // others wait 12 seconds at most.
        Fly(random.Chance(0.3) ? random.Whole(0, 1500) : random.Whole(0, 60), 0, 0, 0);
        const double rotate = random.Real(90, 170);
        Fly(random.Whole(50, 250), rotate, 0, 0);
        if (random.Chance(0.2)) {  // rejected
            Fly(random.Whole(30, 150), random.Real(0, 30), 0, 0);
            // Comes to a full stop while turning up to 90 degrees either way. The return leaves
            // the aircraft on the ground for the next manoeuvre.
            Fly(random.Whole(0, 200), 0, random.Real(-90, 90), 0);
            return;
        }
        // Has to come before the climb, because Step changes the height only when the aircraft is
        // off the ground.
        now.onGround = false;
        Fly(random.Whole(10, 40), rotate + 10, 0, random.Real(500, 3000));
        Fly(random.Whole(50, 600), random.Real(150, 300), random.Real(-180, 180),
            random.Real(500, 8000));
    }

    // Steers down to the runway as a pilot would, more or less well, and lands (anywhere near
    // the runway) or goes around.
    void Approach(const RunwayEnd& runway) {
        // A negative `along` lies before the threshold, so the approach begins 8000 to 80000 feet
        // out. One in five may start as much as 20000 feet to the side.
        Place(runway, -random.Real(8000, 80000),
              random.Chance(0.8) ? random.Real(-3000, 3000) : random.Real(-20000, 20000));
        now.heading = Wrap360(runway.heading + random.Real(-30, 30));
        now.onGround = false;
        now.radioAltitude = random.Chance(0.8) ? random.Real(2100, 4500) : random.Real(800, 2000);
        now.groundSpeed = random.Real(110, 230);
        now.flaps = static_cast<std::int32_t>(random.Whole(0, 4));
        // Feet down the runway from its threshold. One approach in five aims anywhere from 1500
        // feet short of it to 1000 feet past the far end.
        const double touchdown =
            random.Chance(0.8) ? random.Real(300, 3500) : random.Real(-1500, runway.length + 1000);
        const double slowDownAt = random.Real(200, 1200);
        const double finalGs = random.Real(100, 180);
        const auto finalFlaps = static_cast<std::int32_t>(random.Whole(0, 4));
        // The height below which the approach is broken off; -1 means never, since the height does
        // not go below 0.
        const double goAroundAt = random.Chance(0.25) ? random.Real(20, 1000) : -1;
        const double flare = random.Real(-1500, -60);
        const double wander = random.Real(0, 0.1);
        while (now.radioAltitude > 0 && !Done()) {
            double along = 0;
            double cross = 0;
            Offsets(runway, along, cross);
            if (now.radioAltitude < goAroundAt) {
                Fly(random.Whole(20, 60), now.groundSpeed + 20, 0, random.Real(1000, 4000));
                Fly(random.Whole(50, 300), now.groundSpeed, random.Real(-180, 180),
                    random.Real(0, 3000));
                return;
            }
            // Loses one knot a tick until `finalGs`. An aircraft already slower than that takes
            // `finalGs` in a single tick, because the larger of the two wins.
            if (now.radioAltitude < slowDownAt) {
                now.groundSpeed = std::max(finalGs, now.groundSpeed - 1.0);
                now.flaps = finalFlaps;
            }
            // The last 30 feet are flown at the drawn flare rate, anything from a soft 60 to a
            // hard 1500 feet a minute, which fixes how hard the touchdown is.
            if (now.radioAltitude < 30) {
                now.verticalSpeed = flare;
            } else {
                // Works out anew, tick by tick, the descent that meets the ground at `touchdown`.
                // At 150 knots, about 253 feet a second, 25,317 feet to go take 100 seconds, so
                // from 3000 feet the rate is -1800. Once the point is passed the time is held at 1
                // second, and the aircraft loses a fifth of its height a tick until the flare.
                const double seconds =
                    std::max(1.0, (touchdown - along) / (now.groundSpeed * 5 * FeetPerTickPerKnot));
                now.verticalSpeed = -now.radioAltitude / seconds * 60.0;
            }
            // Steers 1 degree back for 20 feet off the centre line, 30 degrees at most: 200 feet
            // to the right gives 10 degrees to the left. The noise on top reaches 10 degrees for
            // the least steady approach.
            const double wanted = runway.heading - std::clamp(cross * 0.05, -30.0, 30.0) +
                                  random.Real(-1, 1) * wander * 100;
            // The shorter way round, from -180 to 180: with 5 wanted and 355 flown the error is
            // 10, not -350. The turn is then held to 2 degrees a tick.
            const double error = Wrap360(wanted - now.heading + 180.0) - 180.0;
            now.heading = Wrap360(now.heading + std::clamp(error, -2.0, 2.0));
            Step();
        }
        now.onGround = true;
        now.radioAltitude = 0;
        // The first two rows on the ground keep the vertical speed of the flare; the Fly after
        // them sets it to 0. If the flight ran out of length in the air, none of these calls adds
        // a row.
        Fly(2, now.groundSpeed, 0, flare);
        const double exitGs = random.Real(5, 60);
        Fly(random.Whole(40, 400), exitGs, random.Real(-3, 3), 0);
        // Seven landings in ten turn off by 30 to 90 degrees to one side and roll on slowly; the
        // others stop and may stand for up to 800 ticks.
        if (random.Chance(0.7)) {
            Fly(random.Whole(10, 40), exitGs,
                random.Chance(0.5) ? random.Real(30, 90) : random.Real(-90, -30), 0);
            Fly(random.Whole(10, 150), random.Real(0, 25), 0, 0);
        } else {
            Fly(random.Whole(10, 800), 0, 0, 0);  // stopped on the runway
        }
    }

    // The legs climb and descend at up to 4000 feet a minute. A descent that reaches 0 stays at
    // height 0 while still counting as airborne, because Step stops the height there but does not
    // touch onGround.
    void Cruise(const RunwayEnd& runway) {
        Place(runway, random.Real(-60000, 60000), random.Real(-60000, 60000));
        now.heading = random.Real(0, 360);
        now.onGround = false;
        now.radioAltitude = random.Real(0, 8000);
        for (std::int64_t legs = random.Whole(1, 6); legs > 0 && !Done(); --legs) {
            Fly(random.Whole(25, 600), random.Real(100, 400), random.Real(-180, 180),
                random.Real(-4000, 4000));
        }
    }

    // Rows of wild values: anywhere on earth, speeds, heights and vertical speeds to their limits.
    void Wild(const RunwayEnd& runway) {
        // Rows go straight into the list without Step, so nothing links one row to the next and
        // the values jump from tick to tick.
        for (std::int64_t count = random.Whole(1, 60); count > 0 && !Done(); --count) {
            if (random.Chance(0.5)) {
                Place(runway, random.Real(-30000, 30000), random.Real(-30000, 30000));
            } else {
                now.latitude =
                    random.Chance(0.1) ? (random.Chance(0.5) ? 90.0 : -90.0) : random.Real(-90, 90);
                now.longitude = random.Chance(0.1) ? -180.0 : random.Real(-180, 180);
            }
            now.heading = random.Chance(0.2) ? 359.9 : random.Real(0, 360);
            now.groundSpeed = random.Chance(0.3) ? 32767.9 : random.Real(0, 600);
            // FlightText writes heights without decimals and holds them to 32767, so this one ends
            // up at that limit, while the same number as a speed is written in full.
            now.radioAltitude = random.Chance(0.3) ? 32767.9 : random.Real(0, 3000);
            now.onGround = random.Chance(0.5);
            const std::int32_t flaps[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 16383, 16384};
            now.flaps = random.Chance(0.5) ? flaps[random.Whole(0, 6)]
                                           : static_cast<std::int32_t>(random.Whole(-100, 100));
            now.verticalSpeed =
                random.Chance(0.3) ? (random.Chance(0.5) ? 1e6 : -1e6) : random.Real(-20000, 20000);
            rows.push_back(now);
        }
    }
};

// One number formatted, rounded to `decimals` places first so that the text keeps to the limit.
std::string Number(double value, int decimals, double low, double high) {
    // Rounding comes before the limits because it can step over them: a speed of 32767.96 rounds
    // to 32768.0 and is then brought back to 32767.9.
    const double scale = std::pow(10.0, decimals);
    value = std::clamp(std::round(value * scale) / scale, low, high);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A flight file's text for the rows, some of them left out, with some tick gaps.
std::string FlightText(Random& random, const std::vector<AircraftValues>& rows) {
    // The share of rows written, one of five with equal chance. As 1.0 stands there twice, two
    // flights in five keep the whole list, while the sparsest keep about one row in fifty.
    const double keep = std::vector<double>{1.0, 1.0, 0.5, 0.1, 0.02}[random.Whole(0, 4)];
    std::string text = std::string("# tarvik-soak\n") + FlightFileHeader + "\n";
    std::uint32_t tick = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The tick advances for rows left out as well, so those that remain keep their distance in
        // time. It grows by at least 1, which keeps the ticks of the file strictly rising. About
        // one row in a thousand follows a gap of 2 to 1000 ticks.
        tick += random.Chance(0.001) ? static_cast<std::uint32_t>(random.Whole(2, 1000)) : 1;
        // The first and last rows are written whatever `keep` is, so the file is never without a
        // row.
        if (i != 0 && i + 1 != rows.size() && !random.Chance(keep)) {
            continue;
        }
        const AircraftValues& row = rows[i];
        // Rounded here first so that 359.96 becomes 360.0 and then 0.0. Number alone would hold it
        // at 359.9. The longitude below is treated alike, 180 becoming -180.
        double heading = std::round(row.heading * 10) / 10;
        heading = heading >= 360.0 ? heading - 360.0 : heading;
        double longitude = std::round(row.longitude * 1e7) / 1e7;
        longitude = longitude >= 180.0 ? longitude - 360.0 : longitude;
        text += std::to_string(tick) + "," + Number(row.latitude, 7, -90, 90) + "," +
                Number(longitude, 7, -180, 179.9999999) + "," + Number(heading, 1, 0, 359.9) + "," +
                Number(row.groundSpeed, 1, 0, 32767.9) + "," +
                Number(row.radioAltitude, 0, 0, 32767) + "," + (row.onGround ? "1" : "0") + "," +
                std::to_string(row.flaps) + "," + Number(row.verticalSpeed, 0, -1e6, 1e6) + "\n";
    }
    return text;
}

// A Tarvik.ini: none, or each key left out, ordinary, at an extreme or not a number.
std::string SettingsText(Random& random, bool& none) {
    // The flag is needed beside the text: main removes Tarvik.ini when it is set, whereas an empty
    // text alone would only say that the file has nothing in it.
    none = random.Chance(0.15);
    if (none) {
        return {};
    }
    struct Key {
        const char* name;
        std::int64_t low;
        std::int64_t high;
    };
    const Key keys[] = {
        {"MinTakeoffRunwayLength", 0, 15000},
        {"MinLandingRunwayLength", 0, 15000},
        {"MinTakeoffFlaps", 0, 5},
        {"MinLandingFlaps", 0, 5},
        {"UnitInMeters", 0, 1},
        {"ExtendedHoldOnRunwayTime", 0, 300},
        {"ExtendedHoldOnRunwayRepeatTime", 0, 100},
        {"MaxTouchdownDistance", 0, 8000},
        {"MaxApproachGroundSpeed", 50, 300},
    };
    // Texts at and beyond the limits of 32-bit numbers, signs, spaces, other notations, trailing
    // letters, no number at all, and nothing.
    const std::vector<std::string> odd = {
        "0",    "-1", "1",  "2147483647", "-2147483648", "4294967295", "99999999999", "abc", "",
        " 42 ", "+7", "-0", "0x10",       "1e3",         "12abc",      "-99999999999"};
    // Drawn once for the file, so some files are nearly all ordinary while in others up to six
    // values in ten come from the odd list.
    const double oddness = random.Real(0, 0.6);
    std::string text = random.Chance(0.1) ? "[tarv]\n" : "[TARV]\n";
    for (const Key& key : keys) {
        if (random.Chance(0.3)) {
            continue;
        }
        const std::string value = random.Chance(oddness)
                                      ? random.Pick(odd)
                                      : std::to_string(random.Whole(key.low, key.high));
        text += std::string(key.name) + (random.Chance(0.2) ? " = " : "=") + value + "\n";
    }
    // Puts a known key under a section of another name. The notice this brings is the one
    // CheckTimeline lets through at the end of a link status line.
    if (random.Chance(0.1)) {
        text += "[OTHER]\nMaxTouchdownDistance=1\n";
    }
    return text;
}

struct Flight {
    // Points into the vector given to MakeFlight, which must stay alive and unchanged while the
    // flight is in use.
    const RunwayFile* runways;
    std::string settings;
    bool noSettings;
    std::string text;  // the flight file
    // The tick the replay runs to, passed on as ReplayOptions::until and also the end that the
    // phrase checks reckon with.
    std::uint32_t until;
};

Flight MakeFlight(const std::vector<RunwayFile>& files, std::uint64_t seed, std::uint64_t index) {
    // The inner Mix keeps seed and index from being interchangeable: without it seed 1 with flight
    // 2 and seed 2 with flight 1 would give the same flight. The flight depends on nothing but
    // these two, the files and their order, so it can be made again alone with --first.
    Random random(Mix(seed ^ Mix(index)));
    Flight flight;
    flight.runways = &random.Pick(files);
    flight.settings = SettingsText(random, flight.noSettings);

    // The flight has 100 to 5000 rows, which is 20 to 1000 seconds when the ticks have no gaps.
    Pilot pilot{random, static_cast<std::size_t>(random.Whole(100, 5000)), {}, {}};
    // Where the flight begins (before the first row holds): parked somewhere near a runway.
    const RunwayFile& around = random.Chance(0.9) ? *flight.runways : random.Pick(files);
    pilot.Place(random.Pick(around.ends), random.Real(-3000, 3000), random.Real(-3000, 3000));
    pilot.now.onGround = true;
    // Whatever kind is drawn adds at least one row while the flight is too short, so the loop
    // ends.
    while (!pilot.Done()) {
        const RunwayEnd& runway =
            random.Pick(random.Chance(0.9) ? flight.runways->ends : around.ends);
        // Out of a hundred draws about 35 are approaches, 20 take-offs, 10 a take-off with an
        // approach after it, 20 taxiing, 10 cruising and 5 wild. The manoeuvres mostly start by
        // placing the aircraft afresh, and that is where the abrupt jumps between them come from.
        const std::int64_t kind = random.Whole(0, 99);
        if (kind < 35) {
            pilot.Approach(runway);
        } else if (kind < 55) {
            pilot.TakeOff(runway);
        } else if (kind < 65) {
            pilot.TakeOff(runway);
            pilot.Approach(runway);
        } else if (kind < 85) {
            pilot.Taxi(runway);
        } else if (kind < 95) {
            pilot.Cruise(runway);
        } else {
            pilot.Wild(runway);
        }
    }
    flight.text = FlightText(random, pilot.rows);
    // Counted in rows, not in ticks. Without gaps the run goes on for up to 600 ticks after the
    // last row; with long gaps the last rows may lie beyond its end.
    flight.until = static_cast<std::uint32_t>(pilot.rows.size() + random.Whole(0, 600));
    return flight;
}

struct Run {
    std::string out;
    std::string err;
    int status = 0;
};

// Flies the rows in this same process, with what would be printed caught in memory, so that two
// runs can be compared byte for byte.
Run Replay(const std::vector<FlightRow>& rows, const ReplayOptions& options) {
    Run run;
    char* outText = nullptr;
    std::size_t outSize = 0;
    char* errText = nullptr;
    std::size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    run.status = RunReplay(rows, options, out, err);
    // open_memstream settles the pointer and the size only on a flush or close, so both streams
    // are closed before their buffers are copied. The buffers then belong to the caller, who
    // releases them with free.
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    free(outText);
    free(errText);
    return run;
}

// Totals over the flights so far. The callouts, reports, loads and phases come from the first run
// of a flight only, so repeated runs do not count twice.
struct Tally {
    std::uint64_t ticks = 0;
    std::uint64_t rows = 0;
    std::uint64_t callouts = 0;
    std::uint64_t reports = 0;
    std::uint64_t loads = 0;
    // The starting value of the 64-bit FNV-1a hash that HashInto carries on.
    std::uint64_t timelineHash = 14695981039346656037ull;
    std::map<int, std::uint64_t> byCallout;
    std::map<std::string, std::uint64_t> byPhase;
};

// The first rule the timeline breaks, or "" when it keeps to all of them.
std::string CheckTimeline(const std::string& timeline, Tally& tally) {
    // Static, so that the patterns are built once and not anew for each timeline. regex_match
    // wants the whole text to fit, hence no anchors.
    static const std::regex report(
        R"(\[Tarvik Landing Report\] V/S=-?[0-9]+fpm, Centerline Dev\.=-?[0-9]+ft, Touchdown Dist\.=-?[0-9]+ft)");
    static const std::regex updated(R"(Updated [0-9]+ runways\.)");
    static const std::regex phase("Phase(Startup|Ground|Airborne|Approach|Final)");
    // The link's state, and once at start what is said of the settings' section "[OTHER]".
    static const std::regex link(
        R"((Waiting for connection with FS\.\.\.|Connected with FS!)( Tarvik\.ini: unknown section '\[OTHER\]' on line [0-9]+, not read)?)");
    std::istringstream lines(timeline);
    std::string line;
    long lastTick = -1;
    long lastCalloutTick = -1;
    while (std::getline(lines, line)) {
        // A line is a tick, a kind and the rest, parted by the first two spaces: "40 status
        // Connected with FS!" gives 40, "status" and "Connected with FS!". The rest may hold
        // further spaces.
        const std::size_t space = line.find(' ');
        const std::size_t second = line.find(' ', space == std::string::npos ? space : space + 1);
        long tick = -1;
        // The number has to reach right up to the first space, so "12x status ..." is refused.
        if (space == std::string::npos || second == std::string::npos ||
            std::from_chars(line.data(), line.data() + space, tick).ptr != line.data() + space) {
            return "not an event line: " + line;
        }
        // Equal ticks are allowed, as several events can fall in one tick.
        if (tick < lastTick) {
            return "a tick going back: " + line;
        }
        lastTick = tick;
        const std::string kind = line.substr(space + 1, second - space - 1);
        const std::string rest = line.substr(second + 1);
        if (kind == "callout") {
            int id = -1;
            const std::size_t gap = rest.find(' ');
            const auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), id);
            // The order of the tests matters: the id is known to lie within the catalogue before
            // it is used to look up the name. The name must match to the last character.
            if (gap == std::string::npos || parsed.ptr != rest.data() + gap || id < 0 ||
                id >= CalloutCount || rest.substr(gap + 1) != CalloutNames[id]) {
                return "a callout not in the catalogue: " + line;
            }
            // Comparing with the last callout alone is enough, because the ticks are already known
            // not to go back.
            if (tick == lastCalloutTick) {
                return "a second callout in one tick: " + line;
            }
            lastCalloutTick = tick;
            ++tally.callouts;
            ++tally.byCallout[id];
        } else if (kind == "message") {
            if (!std::regex_match(rest, report)) {
                return "a message that is not a landing report: " + line;
            }
            ++tally.reports;
        } else if (kind == "status") {
            if (std::regex_match(rest, updated)) {
                ++tally.loads;
            } else if (!std::regex_match(rest, link)) {
                return "an unknown status line: " + line;
            }
        } else if (kind == "phase") {
            if (!std::regex_match(rest, phase)) {
                return "an unknown phase: " + line;
            }
            ++tally.byPhase[rest];
        } else if (kind == "callout-off" || kind == "phrase-wait" || kind == "phrase-drop") {
            // checked by CheckPhrases, with whole phrases
        } else {
            return "an unknown event: " + line;
        }
    }
    return {};
}

struct Event {
    long tick;
    std::string kind;
    std::string rest;
    int id;  // the callout of "callout" and "callout-off" lines, else -1
};

// The lines of a timeline that CheckTimeline has passed.
std::vector<Event> Events(const std::string& timeline) {
    std::vector<Event> events;
    std::istringstream lines(timeline);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        const std::size_t second = line.find(' ', space + 1);
        // Takes the line apart without checks of its own: a line with no number at its start would
        // make stol throw, which is why CheckTimeline goes first.
        Event event{std::stol(line.substr(0, space)), line.substr(space + 1, second - space - 1),
                    line.substr(second + 1), -1};
        if (event.kind == "callout" || event.kind == "callout-off") {
            // stoi stops at the space before the name, so the id alone is read.
            event.id = std::stoi(event.rest);
        }
        events.push_back(std::move(event));
    }
    return events;
}

bool IsRunwayNumber(int id) {
    // The lower bound also turns away the -1 that Event holds for lines that are not callouts.
    return id >= 0 && id <= 36;
}

bool IsDesignator(int id) {
    return id == CalloutLeft || id == CalloutRight || id == CalloutCenter;
}

// The ticks from a runway announcement's word to its number.
long NumberGap(int id) {
    // The -1 doubles as the answer "not a word that a number follows"; callers test for more than
    // 0.
    return id == CalloutApproaching ? 6 : id == CalloutOnRunway ? 7 : -1;
}

// Totals over the flights flown with whole phrases. Only `garbledByDefault` speaks of the default
// timeline.
struct PhraseTally {
    std::uint64_t flights = 0;
    std::uint64_t phrases = 0;  // heard
    std::uint64_t waited = 0;   // begun late
    std::uint64_t dropped = 0;
    std::uint64_t flightsWithDrops = 0;
    std::uint64_t longestWait = 0;
    std::uint64_t garbledByDefault = 0;  // flights whose default timeline breaks the rules
};

// The first rule of whole phrases that the heard callouts break, or "": every runway number
// directly after "Approaching" (6 ticks) or "On Runway" (7 ticks), every designator directly after
// a number (6 ticks), every "Approaching" and "On Runway" directly followed by its number (unless
// the numbers are turned off, or a runway load or the end of the run cut the phrase short); and,
// with `whole`, at least 6 ticks between any two callouts and no phrase begun later than 20 ticks
// after it fell due or dropped other than on the 21st.
std::string CheckPhrases(const std::vector<Event>& events, bool whole, bool numbersOn,
                         std::uint32_t until, PhraseTally& tally) {
    // Points into `events`, which is not changed during the loop.
    const Event* previous = nullptr;  // the callout before, since the last runway load
    // Far enough back that the first callout passes the 6-tick rule even at tick 0.
    long lastTick = -1000;
    for (const Event& event : events) {
        // A load may cut a phrase short, so a word waiting for its number is forgiven here. The
        // rule of 6 ticks between callouts still reaches across the load, since `lastTick` stays.
        if (event.kind == "status" && event.rest.rfind("Updated ", 0) == 0) {
            previous = nullptr;
        } else if (event.kind == "phrase-wait" || event.kind == "phrase-drop") {
            const std::uint64_t ticks = std::stoull(event.rest);
            if (event.kind == "phrase-wait") {
                // A phrase due at tick 100 may begin as late as tick 120; one still waiting at 121
                // is dropped, and so 21 is the only number allowed in a drop. A phrase begun on
                // time has no such line, hence the lower limit of 1.
                if (ticks < 1 || ticks > 20) {
                    return "a phrase begun " + std::to_string(ticks) + " ticks late";
                }
                ++tally.waited;
                tally.longestWait = std::max(tally.longestWait, ticks);
            } else if (ticks != 21) {
                return "a phrase dropped " + std::to_string(ticks) + " ticks after it fell due";
            } else {
                ++tally.dropped;
            }
        } else if (event.kind == "callout") {
            const std::string at = " (tick " + std::to_string(event.tick) + ")";
            if (whole && event.tick - lastTick < 6) {
                return "two callouts less than 6 ticks apart" + at;
            }
            lastTick = event.tick;
            const bool afterWord = previous != nullptr && NumberGap(previous->id) > 0;
            if (IsRunwayNumber(event.id)) {
                // "Approaching" at tick 100 wants its number at 106, "On Runway" at 100 wants it
                // at 107. Any callout in between has become `previous` and so breaks the rule as
                // well.
                if (!afterWord || event.tick != previous->tick + NumberGap(previous->id)) {
                    return "a runway number not directly after its Approaching or On Runway" + at;
                }
            } else if (IsDesignator(event.id)) {
                // A number at tick 106 wants its designator at 112. Nothing demands that a
                // designator follows, so a flight with Left and Right turned off needs no flag of
                // its own.
                if (previous == nullptr || !IsRunwayNumber(previous->id) ||
                    event.tick != previous->tick + 6) {
                    return "a designator not directly after its runway number" + at;
                }
            } else if (afterWord && numbersOn) {
                return "an Approaching or On Runway not directly followed by its number" + at;
            } else {
                // Counts a phrase by its opening callout: numbers and designators went through the
                // branches above and add nothing.
                ++tally.phrases;
            }
            previous = &event;
        }
    }
    // Only a number that was due by the end counts as missing. With the end at 1000, "Approaching"
    // at 994 should have had its number at 1000, while at 995 it was due at 1001 and is let go.
    if (previous != nullptr && NumberGap(previous->id) > 0 && numbersOn &&
        previous->tick + NumberGap(previous->id) <= static_cast<long>(until)) {
        return "an Approaching or On Runway not followed by its number at the end";
    }
    return {};
}

// How often each callout was heard, shown turned off, or (with whole phrases) dropped; with
// `settled`, only those more than 90 ticks before the end and before the next runway load, which
// a phrase of whole phrases has had the time to be heard or dropped in.
std::map<int, std::uint64_t> CalloutCounts(const std::vector<Event>& events, bool settled,
                                           std::uint32_t until) {
    // Rising already, because the ticks of a checked timeline do not go back; the binary search
    // below relies on that.
    std::vector<long> loads;  // the ticks of the runway loads
    for (const Event& event : events) {
        if (event.kind == "status" && event.rest.rfind("Updated ", 0) == 0) {
            loads.push_back(event.tick);
        }
    }
    std::map<int, std::uint64_t> counts;
    for (const Event& event : events) {
        if (event.kind == "phrase-drop") {
            // The text after the tick count is a list of names. The ", " added at its end lets the
            // loop find the last name like the others: "21 On Runway, Left" is read as "On Runway"
            // and "Left".
            std::string words = event.rest.substr(event.rest.find(' ') + 1) + ", ";
            for (std::size_t at = 0, end; (end = words.find(", ", at)) != std::string::npos;
                 at = end + 2) {
                const auto name = std::find_if(
                    std::begin(CalloutNames), std::end(CalloutNames),
                    [&](const char* n) { return words.compare(at, end - at, n) == 0; });
                ++counts[static_cast<int>(name - std::begin(CalloutNames))];
            }
        }
        if (event.id < 0) {
            continue;
        }
        // The first load after this tick; one in the same tick is not counted as following.
        const auto load = std::upper_bound(loads.begin(), loads.end(), event.tick);
        // With the end at 1000, a callout at 910 still counts and one at 911 does not. With a load
        // at 500, 409 is the last tick that counts before it.
        if (settled && (event.tick + 90 > static_cast<long>(until) ||
                        (load != loads.end() && *load <= event.tick + 90))) {
            continue;
        }
        ++counts[event.id];
    }
    return counts;
}

// What the pilot turns off in a flight flown with whole phrases: mostly nothing.
std::string TurnedOffForPhrases(std::uint64_t seed, std::uint64_t index, bool& numbersOn) {
    // Uses an engine of its own instead of the flight's, so the flight itself is the same with and
    // without --whole-phrases.
    Random random(Mix(seed ^ Mix(index ^ 0x28)));
    // Of twenty draws two turn off the numbers, one Left and Right, one Flaps and On Taxiway, and
    // sixteen nothing. The lines returned carry no section name, so they must follow the
    // [Callouts] section that main writes.
    const std::int64_t pick = random.Whole(0, 19);
    numbersOn = pick != 0 && pick != 1;
    return pick <= 1   ? "Runway Numbers=0\n"
           : pick == 2 ? "Left=0\nRight=0\n"
           : pick == 3 ? "Flaps=0\nOn Taxiway=0\n"
                       : "";
}

// FNV-1a, byte by byte: exclusive or first, then the multiplication, which is meant to wrap.
// Through unsigned char, bytes above 127 do not spread their sign over the upper bits. The hash is
// carried from flight to flight, so their order counts.
void HashInto(std::uint64_t& hash, const std::string& text) {
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
}

bool WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushed before the state is read, so that an error met only when the buffer is written out
    // still shows. A file that could not be opened also ends here as false.
    return static_cast<bool>(file.flush());
}

bool ParseCount(const char* text, std::uint64_t& value) {
    const char* end = text + std::strlen(text);
    // from_chars takes no leading space or plus, and no minus for an unsigned value; a number too
    // large for 64 bits comes back as an error. Together with the test for the end, "12x" and an
    // empty text are refused too.
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && stop != text;
}

// Writes the flight's Tarvik.ini for the next run; a file that cannot be written ends the soak.
void WriteSettings(const fs::path& dir, const std::string& text) {
    if (!WriteFile(dir / "Tarvik.ini", text)) {
        std::fprintf(stderr, "tarvik-soak: cannot write the flight into %s\n",
                     dir.string().c_str());
        std::exit(2);
    }
}

// The flight flown with whole phrases (`whole`) against its timeline by default (`byDefault`):
// the first rule broken, or "".
std::string CheckWholePhrases(const std::string& byDefault, const Run& whole, bool numbersOn,
                              std::uint32_t until, PhraseTally& tally) {
    if (whole.status != 0 || !whole.err.empty()) {
        return "with whole phrases: exit status " + std::to_string(whole.status) +
               ", errors: " + whole.err;
    }
    // Keeps the third run out of the totals, which are for the default timeline.
    Tally scratch;
    // `tally` runs on over the flights, so whether this one dropped a phrase shows only by
    // comparing before and after.
    const std::uint64_t droppedBefore = tally.dropped;
    std::string failure = CheckTimeline(whole.out, scratch);
    const std::vector<Event> events = Events(whole.out);
    if (failure.empty()) {
        failure = CheckPhrases(events, true, numbersOn, until, tally);
    }
    if (!failure.empty()) {
        return "with whole phrases: " + failure;
    }
    const std::vector<Event> defaultEvents = Events(byDefault);
    PhraseTally ignored;
    // Only the rules about order and distance within a phrase are asked of the default timeline,
    // and breaking them is counted, not held against the flight. The tally handed in is thrown
    // away so that its phrases do not mix with those of the third run.
    if (!CheckPhrases(defaultEvents, false, true, until, ignored).empty()) {
        ++tally.garbledByDefault;
    }
    // The two counts differ on purpose: the third run's takes in callouts right up to the end, the
    // default's only the settled ones. The third run may therefore have more of a callout, but not
    // fewer.
    std::map<int, std::uint64_t> heard = CalloutCounts(events, false, until);
    for (const auto& [id, count] : CalloutCounts(defaultEvents, true, until)) {
        // The index operator adds a 0 for a callout the third run never had, so a missing one is
        // reported like one heard too seldom.
        if (heard[id] < count) {
            return std::string("with whole phrases: \"") + CalloutNames[id] + "\" heard " +
                   std::to_string(heard[id]) + " times, by default " + std::to_string(count);
        }
    }
    ++tally.flights;
    tally.flightsWithDrops += tally.dropped != droppedBefore;
    return {};
}

int Refuse(const std::string& what) {
    std::fprintf(stderr, "tarvik-soak: %s\n%s", what.c_str(), Usage);
    return 2;
}

// Measured on the steady clock, which a change of the system time does not move.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Reads the options and the runway files, settles the folder, then makes, writes, flies and checks
// one flight after another. The first broken rule ends the loop with status 1; the summary is
// reached only when none was broken.
int main(int argc, char** argv) {
    std::uint64_t flights = 1000;
    std::uint64_t seed = 1;
    std::uint64_t first = 0;
    std::string work;
    bool wholePhrases = false;
    std::vector<RunwayFile> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return 0;
        }
        if (argument == "--whole-phrases") {
            wholePhrases = true;
        } else if (argument == "--flights" || argument == "--seed" || argument == "--first" ||
                   argument == "--work") {
            if (i + 1 >= argc) {
                return Refuse(argument + " needs a value");
            }
            const char* value = argv[++i];
            // With --work this refers to `first` but is left alone, since the branch for the
            // folder is taken before any number is read.
            std::uint64_t& number = argument == "--flights" ? flights
                                    : argument == "--seed"  ? seed
                                                            : first;
            if (argument == "--work") {
                work = value;
            } else if (!ParseCount(value, number)) {
                return Refuse(argument + " needs a whole number, not \"" + value + "\"");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse("unknown option " + argument);
        } else {
            RunwayFile file{argument, {}, {}};
            std::ifstream in(argument, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            file.text = text.str();
            file.ends = RunwayEnds(file.text);
            // Asked after the reading, and catches a file that could not be opened.
            if (!in) {
                std::fprintf(stderr, "tarvik-soak: cannot read %s\n", argument.c_str());
                return 2;
            }
            // Pick needs at least one end to choose from, so such a file is refused before any
            // flight is made.
            if (file.ends.empty()) {
                std::fprintf(stderr, "tarvik-soak: %s: no runway end in it\n", argument.c_str());
                return 2;
            }
            files.push_back(std::move(file));
        }
    }
    if (files.empty()) {
        return Refuse("no RUNWAYS file given");
    }
    const bool ownWork = work.empty();
    if (ownWork) {
        // An array and not a pointer to a literal, because mkdtemp writes the name it found over
        // the X's. It also makes the folder.
        char scratch[] = "/tmp/tarvik-soak-XXXXXX";
        if (mkdtemp(scratch) == nullptr) {
            std::perror("tarvik-soak: cannot make a work folder");
            return 2;
        }
        work = scratch;
    }
    std::error_code error;
    // Reports through `error` instead of throwing. If the folder could not be made, writing the
    // first flight fails and ends the run with status 2.
    fs::create_directories(work, error);
    const fs::path dir = work;
    ReplayOptions base;
    base.dir = dir.string();
    base.trace = true;

    // The last number is first + flights - 1; the subtraction is left out for 0 flights, which
    // would otherwise name a flight before the first.
    std::printf("tarvik-soak: %" PRIu64 " flights from seed %" PRIu64 " (flights %" PRIu64
                " to %" PRIu64 "), %zu runway files, in %s\n",
                flights, seed, first, first + flights - (flights != 0), files.size(), work.c_str());
    // The flights run in this process, so a crash would take buffered text with it. Flushed, the
    // line that names the folder is already out.
    std::fflush(stdout);
    Tally tally;
    PhraseTally phraseTally;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    double slowest = 0;
    std::uint64_t slowestFlight = first;
    for (std::uint64_t index = first; index < first + flights; ++index) {
        const Flight flight = MakeFlight(files, seed, index);
        std::string failure;
        std::vector<FlightRow> rows;
        // The three files are written before anything is flown, so that they are there even after
        // a crash. A flight without settings must remove the Tarvik.ini of the flight before it;
        // the comma then yields false, as there may have been none to remove.
        if (!WriteFile(dir / "flight.csv", flight.text) ||
            !WriteFile(dir / "r4.csv", flight.runways->text) ||
            (flight.noSettings ? (fs::remove(dir / "Tarvik.ini", error), false)
                               : !WriteFile(dir / "Tarvik.ini", flight.settings))) {
            std::fprintf(stderr, "tarvik-soak: cannot write the flight into %s\n", work.c_str());
            return 2;
        }
        if (!ParseFlightText(flight.text, (dir / "flight.csv").string(), rows, failure)) {
            failure = "the flight file made was refused: " + failure;
        }
        const auto flightStart = std::chrono::steady_clock::now();
        ReplayOptions options = base;
        options.until = flight.until;
        if (failure.empty()) {
            const Run once = Replay(rows, options);
            if (wholePhrases) {
                // Turning whole phrases off by name must change nothing against leaving the key
                // out, so this run takes the place of the plain second one. The text brings its
                // own section line, as the settings may be empty or end in another section.
                WriteSettings(dir, flight.settings + "[Callouts]\nWholePhrases=0\n");
            }
            const Run twice = Replay(rows, options);
            // Compared before anything else, so a flight that does not repeat itself is reported
            // as that, even if its first run also failed.
            if (once.out != twice.out || once.err != twice.err || once.status != twice.status) {
                failure = wholePhrases ? "WholePhrases=0 said something else than no key"
                                       : "the second run said something else than the first";
            } else if (once.status != 0 || !once.err.empty()) {
                failure = "exit status " + std::to_string(once.status) + ", errors: " + once.err;
            } else {
                failure = CheckTimeline(once.out, tally);
            }
            if (failure.empty() && wholePhrases) {
                bool numbersOn = true;
                const std::string off = TurnedOffForPhrases(seed, index, numbersOn);
                // The file is written anew from the flight's own settings, so nothing of the
                // WholePhrases=0 run stays in it.
                WriteSettings(dir, flight.settings + "[Callouts]\nWholePhrases=1\n" + off);
                failure = CheckWholePhrases(once.out, Replay(rows, options), numbersOn,
                                            flight.until, phraseTally);
            }
            // Only the first run goes into the digest, which is therefore the same with and
            // without --whole-phrases.
            HashInto(tally.timelineHash, once.out);
        }
        // The return comes before the folder is removed, so the flight stays even in a folder made
        // for this run. Tarvik.ini is then the one of the last run flown.
        if (!failure.empty()) {
            std::printf("FAILED: flight %" PRIu64 " of seed %" PRIu64 " (from %s): %s\n", index,
                        seed, flight.runways->path.c_str(), failure.c_str());
            std::printf("It is in %s: tarvik-replay --trace --until %u --dir %s %s/flight.csv\n",
                        work.c_str(), flight.until, work.c_str(), work.c_str());
            return 1;
        }
        const double took = Seconds(flightStart);
        if (took > slowest) {
            slowest = took;
            slowestFlight = index;
        }
        tally.ticks += flight.until;
        tally.rows += rows.size();
        const std::uint64_t done = index - first + 1;
        // At most about once in five seconds, with the last flight let through in any case so that
        // the final line shows the full count.
        if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(5) ||
            done == flights) {
            lastProgress = std::chrono::steady_clock::now();
            std::fprintf(stderr,
                         "[%7.1f s] %" PRIu64 "/%" PRIu64 " flights, %.1f million ticks, %" PRIu64
                         " callouts, %" PRIu64 " landing reports\n",
                         Seconds(start), done, flights, static_cast<double>(tally.ticks) / 1e6,
                         tally.callouts, tally.reports);
        }
    }
    const double total = Seconds(start);
    std::printf("%" PRIu64
                " flights flown %s each in %.1f s: %.2f million ticks (%.1f hours of "
                "flight), %" PRIu64 " rows\n",
                flights, wholePhrases ? "three times" : "twice", total,
                static_cast<double>(tally.ticks) / 1e6, static_cast<double>(tally.ticks) / 5 / 3600,
                tally.rows);
    std::printf("heard: %" PRIu64 " callouts, %zu of the 59 different; %" PRIu64
                " landing reports; %" PRIu64 " runway loads\n",
                tally.callouts, tally.byCallout.size(), tally.reports, tally.loads);
    std::printf("not heard:");
    for (CalloutId id = 0; id < CalloutCount; ++id) {
        if (tally.byCallout.count(id) == 0) {
            std::printf(" \"%s\"", CalloutNames[id]);
        }
    }
    std::printf("\nphases entered:");
    for (const auto& [name, count] : tally.byPhase) {
        std::printf(" %s %" PRIu64, name.c_str(), count);
    }
    std::printf("\nslowest flight: %" PRIu64 " (%.2f s for both runs)\n", slowestFlight, slowest);
    std::printf("timeline digest: %016" PRIx64 "\n", tally.timelineHash);
    if (wholePhrases) {
        std::printf(
            "whole phrases: %" PRIu64 " flights, %" PRIu64 " phrases heard, %" PRIu64
            " begun late (the longest wait %" PRIu64 " ticks), %" PRIu64 " dropped (in %" PRIu64
            " flights); by default %" PRIu64 " flights (%.1f %%) heard a phrase broken\n",
            phraseTally.flights, phraseTally.phrases, phraseTally.waited, phraseTally.longestWait,
            phraseTally.dropped, phraseTally.flightsWithDrops, phraseTally.garbledByDefault,
            flights == 0 ? 0.0
                         : 100.0 * static_cast<double>(phraseTally.garbledByDefault) /
                               static_cast<double>(flights));
    }
    std::printf("every flight kept to the rules\n");
    // Only a folder made here is removed; one named with --work keeps the files of the last
    // flight.
    if (ownWork) {
        fs::remove_all(dir, error);
    }
    return 0;
}
