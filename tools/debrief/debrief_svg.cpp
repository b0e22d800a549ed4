// Drawing the debrief page: plain SVG 1.1 with its own styles, no scripts, no outside files.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "advisory/advisory_state.h"
#include "runways/runway_geometry.h"
#include "tools/debrief/debrief.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double FeetPerNm = 6076.12;
// Must agree with the tick length the replay flies with; the page's subtitle also says 200 ms in
// words.
constexpr double SecondsPerTick = 0.2;
constexpr double PageWidth = 1200;
constexpr double Margin = 30;
constexpr double MapWidth = PageWidth - 2 * Margin;
// In pixels, for the extent that is fitted into the map. A long flight track is scaled down to
// this height rather than stretching the page.
constexpr double MaxMapHeight = 760;
constexpr double VisitRadiusFt = 3 * FeetPerNm;  // an airport is visited when the aircraft is
                                                 // this close to one of its runway ends, low
constexpr double VisitHeightFt = 1500;
// Wider than the visit radius, so the map also shows some of the way in and out.
constexpr double MapTrackRadiusFt = 5 * FeetPerNm;  // the part of the track an airport view shows
constexpr double DescentShownFt = 1500;             // a profile begins this low before the
// 300 ticks of 0.2 s are 60 seconds.
constexpr std::uint32_t DescentShownTicks = 300;    // approach, at most this long before it

// The lines of the rules that the profile draws.
constexpr double GlidePathDegrees = 3.0;
// At 6076 ft to go the limit is 6076 / 13 + 50, about 517 ft; at the threshold it is 50 ft.
constexpr double TooHighSlope = 13.0;  // the limit is distance to go / 13 + 50 ft
constexpr double TooHighBaseFt = 50.0;
// Gates and GateNames are read with one index, so they must keep the same order and length. The
// 300 ft gate is also compared by value where its label is placed.
constexpr int Gates[] = {1200, 750, 450, 300};
const char* const GateNames[] = {"1200 ft: runways reloaded, approach begins",
                                 "750 ft: runway chosen when lined up", "450 ft: re-check begins",
                                 "300 ft: re-check ends"};

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 2 and its values start at parameter 3.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds at most 1023 characters per call. vsnprintf returns the length the full text would have
// had, so that length is capped to what the buffer really holds; a negative result, an error, adds
// nothing. Longer pieces, such as the style sheet and the page body, are joined with += instead.
void Append(std::string& out, const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length > 0) {
        out.append(buffer,
                   std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
    }
}

// Text for XML: markup characters escaped; bytes that are not UTF-8, and control characters
// XML does not allow, become '?'.
std::string Escape(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // The first byte tells the length of a UTF-8 sequence: 0xC3 starts two bytes, 0xE2 three,
        // 0xF0 four. The bytes after it must look like 10xxxxxx. A text that ends too early or has
        // another byte there sets length to 0, the mark for a bad byte.
        if (c >= 0xC2 && c <= 0xF4) {
            length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            for (std::size_t k = 1; k < length; ++k) {
                if (i + k >= text.size() ||
                    (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                    length = 0;
                    break;
                }
            }
        } else if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) {
            // A continuation byte without a start, a byte that cannot start a sequence, or a
            // control character. A carriage return falls here too; tab and newline pass.
            length = 0;
        }
        if (length == 0) {
            result += '?';
            // Skips one byte, not the whole supposed sequence, so the text after a bad byte is
            // kept: 0xC3 followed by "A" gives "?A".
            ++i;
            continue;
        }
        // The switch sees the first byte only; one that starts a longer sequence matches no case,
        // so the sequence is copied whole. The quote is escaped because results are also put
        // inside double-quoted attributes.
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            default:
                result.append(text, i, length);
        }
        i += length;
    }
    return result;
}

// Minutes and seconds from the start of the flight: tick 3725 is 745 s, shown as "12:25.0". The
// width of 4 pads the seconds, as in "05.0". Ticks step by 0.2 s, so the seconds end at 59.8 and
// rounding cannot show 60.0.
std::string Clock(std::uint32_t tick) {
    const double seconds = tick * SecondsPerTick;
    const int minutes = static_cast<int>(seconds / 60);
    std::string text;
    Append(text, "%d:%04.1f", minutes, seconds - minutes * 60);
    return text;
}

// Indexed by the phase number, so the order must follow the program's phases and match PhaseLabel.
// A number outside the table gives black.
const char* PhaseColour(int phase) {
    static const char* const colours[] = {"#9e9e9e", "#795548", "#1e88e5", "#f39c12", "#d81b60"};
    return phase >= 0 && phase < 5 ? colours[phase] : "#000000";
}

// Same order as PhaseColour. The label is shown to the reader and also written as the track's
// data-phase, so a change here changes both.
const char* PhaseLabel(int phase) {
    static const char* const labels[] = {"start-up", "ground", "airborne", "approach", "final"};
    return phase >= 0 && phase < 5 ? labels[phase] : "?";
}

// The number is padded to two digits: 9 gives "09", and 27 with the designator L gives "27L". A
// blank designator means there is none.
std::string RunwayName(const RunwayRecord& runway) {
    std::string name;
    Append(name, "%02d", runway.number);
    if (runway.designator != ' ') {
        name += runway.designator;
    }
    return name;
}

// ---- Labels that keep out of each other's way ------------------------------------------------

struct Box {
    // Page pixels, with y growing downwards; x0 must not exceed x1, nor y0 exceed y1.
    double x0, y0, x1, y1;
    bool Overlaps(const Box& other) const {
        // Strict comparisons: boxes that merely share an edge do not overlap, so labels may sit
        // side by side.
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

struct PlacedLabel {
    double x, y;         // the text's anchor point, on its baseline
    const char* anchor;  // "start", "middle" or "end"
    bool leader;         // far enough from its point to need a line to it
};

// An estimate, since no font is measured here: 0.6 of the font size per byte plus 4 pixels.
// "touchdown" at size 11 gives 0.6 * 11 * 9 + 4 = 63.4. Characters of several bytes count several
// times, which makes the box too wide rather than too narrow.
double TextWidth(const std::string& text, double fontSize) {
    return 0.6 * fontSize * static_cast<double>(text.size()) + 4;
}

// Tries spots around the point, near ones first, for a label that overlaps no earlier label or
// marker and stays inside `bounds`; takes the nearest spot when every one is taken.
PlacedLabel PlaceLabel(std::vector<Box>& taken, const Box& bounds, double x, double y,
                       const std::string& text, double fontSize) {
    // The order of both tables is the order of preference, because the first free spot is taken:
    // rings from near to far and, within a ring, right of the point first, then the other
    // directions.
    static const double Radii[] = {10, 20, 34, 50, 70, 95, 125, 160, 200};
    static const double Angles[] = {0, 30, -30, 180, 150, -150, 90, -90, 60, -60, 120, -120};
    const double width = TextWidth(text, fontSize);
    const double height = fontSize + 2;
    // The fallback when no spot fits inside the bounds: just right of the point. The huge starting
    // overlap lets the first spot that is inside replace it.
    PlacedLabel best{x + 8, y + 4, "start", false};
    Box bestBox{x + 8, y - height / 2, x + 8 + width, y + height / 2};
    double bestOverlap = std::numeric_limits<double>::max();
    for (const double radius : Radii) {
        for (const double angle : Angles) {
            const double dx = std::cos(angle * Pi / 180);
            // The sine is negated because y grows downwards, so 90 degrees means above the point.
            const double dy = -std::sin(angle * Pi / 180);
            const double ax = x + radius * dx;
            const double ay = y + radius * dy;
            // The text grows away from its point: it starts there on the right side, ends there on
            // the left, and is centred for 90 and -90 degrees, where the cosine is near 0.
            const char* anchor = dx > 0.3 ? "start" : dx < -0.3 ? "end" : "middle";
            const double left = dx > 0.3 ? ax : dx < -0.3 ? ax - width : ax - width / 2;
            // Likewise in height: the box stands on the spot when above the point and hangs from
            // it when below. Only 0 and 180 degrees centre it.
            const double centre = dy < -0.3 ? ay - height / 2 : dy > 0.3 ? ay + height / 2 : ay;
            const Box box{left, centre - height / 2, left + width, centre + height / 2};
            const bool inside = box.x0 >= bounds.x0 && box.x1 <= bounds.x1 && box.y0 >= bounds.y0 &&
                                box.y1 <= bounds.y1;
            if (!inside) {
                continue;
            }
            double overlap = 0;  // the area this spot covers of earlier labels and markers
            for (const Box& other : taken) {
                if (box.Overlaps(other)) {
                    overlap += (std::min(box.x1, other.x1) - std::max(box.x0, other.x0)) *
                               (std::min(box.y1, other.y1) - std::max(box.y0, other.y0));
                }
            }
            // Strictly less, so among equally covered spots the earlier one, which is nearer or
            // preferred, stays.
            if (overlap < bestOverlap) {
                // The baseline lies about a third of the font size under the middle of the box.
                // Only the first ring, at 10 pixels, is near enough to do without a leader line.
                best = {ax, centre + fontSize * 0.35, anchor, radius > 12};
                bestBox = box;
                bestOverlap = overlap;
            }
            if (overlap == 0) {
                // The chosen box is added to `taken`, which is how later labels keep clear of this
                // one. The order of the calls therefore decides who gets the best spots.
                taken.push_back(box);
                return best;
            }
        }
    }
    taken.push_back(bestBox);  // no free spot: the least covered one
    return best;
}

// Here x and y are the point the label belongs to; the text's own position is in `label`. The text
// is escaped here, so callers pass it raw.
void DrawLabel(std::string& out, const PlacedLabel& label, double x, double y,
               const std::string& text, const char* cssClass) {
    if (label.leader) {
        // The leader ends 4 pixels above the baseline, near the middle of the letters, and is
        // drawn before the text so that the text lies over it.
        Append(out, "<line class=\"leader\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x,
               y, label.x, label.y - 4);
    }
    Append(out, "<text class=\"%s\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">%s</text>\n", cssClass,
           label.x, label.y, label.anchor, Escape(text).c_str());
}

// A callout heard, where it is drawn.
struct CalloutMark {
    // Points into the flight's list of callouts and does not own it, so the flight must outlive
    // the marks.
    const HeardCallout* callout;
    double x, y;
};

// Keeps the labels off the markers.
void ReserveMarks(std::vector<Box>& taken, const std::vector<CalloutMark>& marks) {
    for (const CalloutMark& mark : marks) {
        // A square of 12 pixels around the circle of radius 5, which leaves room for its outline.
        taken.push_back({mark.x - 6, mark.y - 6, mark.x + 6, mark.y + 6});
    }
}

// Labels the callouts and draws their markers, each a group with the callout's tick, id and name.
// Callouts heard one after another at nearly the same spot share one label, in the order heard.
void DrawCallouts(std::string& out, std::vector<Box>& taken, const Box& bounds,
                  const std::vector<CalloutMark>& marks, const char* cssClass) {
    constexpr double SameSpotPx = 14;
    for (std::size_t i = 0; i < marks.size();) {
        std::string text = marks[i].callout->name;
        std::size_t next = i + 1;
        // Measured from the first mark of the group, not from the one before, so a group cannot
        // creep along the track. Marks at 0, 10 and 20 pixels give one label for the first two and
        // another for the third. A callout is joined only to its neighbours in the list, so
        // returning to the same spot later makes a new label.
        while (next < marks.size() &&
               std::hypot(marks[next].x - marks[i].x, marks[next].y - marks[i].y) < SameSpotPx) {
            text += ", " + marks[next++].callout->name;
        }
        DrawLabel(out, PlaceLabel(taken, bounds, marks[i].x, marks[i].y, text, 12), marks[i].x,
                  marks[i].y, text, "calloutLabel");
        // Goes on after the group; next is at least i + 1, so the loop moves forward.
        i = next;
    }
    // A second pass, after the labels: SVG paints in document order, so the markers end up on top
    // of the leader lines.
    for (const CalloutMark& mark : marks) {
        Append(out,
               "<g class=\"%s\" data-tick=\"%u\" data-id=\"%d\" data-callout=\"%s\"><circle "
               "class=\"marker\" cx=\"%.1f\" cy=\"%.1f\" r=\"5\"/></g>\n",
               cssClass, mark.callout->tick, mark.callout->id, Escape(mark.callout->name).c_str(),
               mark.x, mark.y);
    }
}

// ---- Flat earth around a point -------------------------------------------------------------

struct LocalFrame {
    double latitude = 0.0;
    double longitude = 0.0;
    // Narrows a degree of longitude to its width at this latitude. At 60 degrees north the cosine
    // is 0.5, so a degree east counts half as many feet as a degree north.
    double cosLatitude = 1.0;

    LocalFrame() = default;
    LocalFrame(double lat, double lon)
        : latitude(lat), longitude(lon), cosLatitude(std::cos(lat * Pi / 180)) {}

    // Uses the cosine of the origin for every point, which is close enough within some miles of it
    // but drifts as points lie farther north or south.
    double East(double lon) const { return (lon - longitude) * cosLatitude * FeetPerDegree; }
    double North(double lat) const { return (lat - latitude) * FeetPerDegree; }
    double Distance(double lat, double lon) const { return std::hypot(East(lon), North(lat)); }
};

// The distance still to fly to the runway's threshold, along its centre line (negative past
// it), and the distance from the centre line.
struct RunwayPosition {
    double toGoFt;
    double crossFt;
};

// Turns a position into distances along and across the runway. Take a runway heading 90 with a
// threshold offset of 500 ft: an aircraft 6000 ft west of the runway end has along = -6000 and so
// 6500 ft to go; 1000 ft east of the end it has -500 ft, past the threshold.
RunwayPosition PositionFrom(const RunwayRecord& runway, double lat, double lon) {
    const LocalFrame frame(runway.latitude, runway.longitude);
    const double east = frame.East(lon);
    const double north = frame.North(lat);
    const double heading = runway.heading * Pi / 180;
    // The offset from the runway end projected on the heading, and on the line at right angles to
    // it. The heading is clockwise from north, so the sine goes with east and the cosine with
    // north.
    const double along = east * std::sin(heading) + north * std::cos(heading);
    const double cross = east * std::cos(heading) - north * std::sin(heading);
    // The side of the centre line is dropped; callers use only how far off the aircraft is.
    return {runway.thresholdOffset - along, std::fabs(cross)};
}

// The first point at or after the tick, or the last point when the tick lies beyond the track;
// null only for an empty track. The search needs the track in rising tick order. The result points
// into flight.track, and DrawApproach relies on that to work out its index.
const TrackPoint* PointAt(const DebriefFlight& flight, std::uint32_t tick) {
    if (flight.track.empty()) {
        return nullptr;
    }
    const auto found =
        std::lower_bound(flight.track.begin(), flight.track.end(), tick,
                         [](const TrackPoint& point, std::uint32_t t) { return point.tick < t; });
    return found == flight.track.end() ? &flight.track.back() : &*found;
}

// ---- The airports from above ---------------------------------------------------------------

struct MapView {
    std::string name;
    LocalFrame frame;
    // These pointers lead into the DebriefFlight the view was made from, so they hold only while
    // its runways and callouts stay unchanged.
    std::vector<const MappedRunway*> runways;
    std::vector<const HeardCallout*> callouts;
    // The maximum stands for "not visited"; FindMapViews drops the views that still have it.
    std::uint32_t firstTick = std::numeric_limits<std::uint32_t>::max();
};

// Groups the runway ends by airport name, drops the airports the aircraft did not visit, sorts the
// rest by first visit and then hands out the callouts. The callouts must come last, as a view can
// still be removed or moved before that.
std::vector<MapView> FindMapViews(const DebriefFlight& flight) {
    std::vector<MapView> views;
    for (const MappedRunway& runway : flight.runways) {
        const auto view = std::find_if(views.begin(), views.end(), [&runway](const MapView& v) {
            return v.name == runway.airport;
        });
        if (view == views.end()) {
            // The loop variable is a reference, so the stored address is that of the element in
            // flight.runways and stays good while `views` grows.
            views.push_back({runway.airport, {}, {&runway}, {}});
        } else {
            view->runways.push_back(&runway);
        }
    }
    for (MapView& view : views) {
        double lat = 0;
        double lon = 0;
        for (const MappedRunway* runway : view.runways) {
            lat += runway->end.latitude;
            lon += runway->end.longitude;
        }
        const auto count = static_cast<double>(view.runways.size());
        // The middle of the airport's runway ends, taken as the origin of its map.
        view.frame = LocalFrame(lat / count, lon / count);
        for (const TrackPoint& point : flight.track) {
            // A point on the ground counts whatever its radio altitude; an airborne one only below
            // 1500 ft. Crossing an airport at cruising height is thus no visit.
            if (!point.onGround && point.radioAltitude >= VisitHeightFt) {
                continue;
            }
            for (const MappedRunway* runway : view.runways) {
                // Measured from the runway ends, not from the middle of the airport, so a large
                // field is not judged by its centre.
                if (LocalFrame(runway->end.latitude, runway->end.longitude)
                        .Distance(point.latitude, point.longitude) < VisitRadiusFt) {
                    view.firstTick = std::min(view.firstTick, point.tick);
                }
            }
        }
    }
    // Done before the callouts are shared out, or one could go to an airport that gets no map and
    // be missing from the page.
    std::erase_if(views, [](const MapView& view) {
        return view.firstTick == std::numeric_limits<std::uint32_t>::max();
    });
    std::sort(views.begin(), views.end(),
              [](const MapView& a, const MapView& b) { return a.firstTick < b.firstTick; });
    if (views.empty() && !flight.track.empty()) {
        // No airport of the runway file near the flight: the track alone.
        double lat = 0;
        double lon = 0;
        for (const TrackPoint& point : flight.track) {
            lat += point.latitude;
            lon += point.longitude;
        }
        const auto count = static_cast<double>(flight.track.size());
        // The missing runways tell DrawMapView to fit the whole track instead of the part near an
        // airport.
        views.push_back({"Track", LocalFrame(lat / count, lon / count), {}, {}, 0});
    }
    // Each callout is drawn once, in the view of the nearest airport.
    for (const HeardCallout& callout : flight.callouts) {
        const TrackPoint* point = PointAt(flight, callout.tick);
        // Without a point there is no place to draw the callout; the table still lists it.
        if (point == nullptr || views.empty()) {
            continue;
        }
        MapView* nearest = &views.front();
        for (MapView& view : views) {
            // Strictly nearer, so on a tie the airport visited first keeps the callout.
            if (view.frame.Distance(point->latitude, point->longitude) <
                nearest->frame.Distance(point->latitude, point->longitude)) {
                nearest = &view;
            }
        }
        nearest->callouts.push_back(&callout);
    }
    return views;
}

// A round length for the scale bar, about a sixth of the map's width.
double ScaleBarFeet(double feetAcross) {
    static const double Choices[] = {100,   200,   500,   1000,   2000,  5000,
                                     10000, 20000, 50000, 100000, 200000};
    // The choices rise, so the last one that fits wins: 60000 ft across allows 10000 ft. On a map
    // narrower than 600 ft nothing fits and 100 ft is used.
    double best = Choices[0];
    for (const double choice : Choices) {
        if (choice <= feetAcross / 6) {
            best = choice;
        }
    }
    return best;
}

struct Projection {
    LocalFrame frame;
    double scale;   // pixels per foot
    double x0, y0;  // the pixel of the frame's origin

    double X(double lon) const { return x0 + frame.East(lon) * scale; }
    // Subtracted because north is up while page y grows downwards.
    double Y(double lat) const { return y0 - frame.North(lat) * scale; }
};

// Needs one pixel pair for each track point, in the same order. It reads nothing but the track of
// the flight, so a profile can pass a partial flight that holds its own stretch.
void DrawTrack(std::string& out, const DebriefFlight& flight,
               const std::vector<std::pair<double, double>>& pixels) {
    std::size_t i = 0;
    while (i < flight.track.size()) {
        const int phase = flight.track[i].phase;
        std::size_t j = i;
        while (j + 1 < flight.track.size() && flight.track[j + 1].phase == phase) {
            ++j;
        }
        // Each run of one phase, joined to the point before it.
        const std::size_t from = i > 0 ? i - 1 : i;
        Append(out, "<polyline class=\"track\" data-phase=\"%s\" stroke=\"%s\" points=\"",
               PhaseLabel(phase), PhaseColour(phase));
        // Comparisons with NaN are false, so the first point of a run is not taken for a repeat
        // and is written.
        double lastX = std::numeric_limits<double>::quiet_NaN();
        double lastY = lastX;
        for (std::size_t k = from; k <= j; ++k) {
            const auto [x, y] = pixels[k];
            // Points less than 0.3 pixels from the last one written add nothing visible and would
            // swell the page, above all while parked. The last point of the run is kept
            // regardless, because the next run starts from it and would otherwise leave a gap.
            if (std::fabs(x - lastX) < 0.3 && std::fabs(y - lastY) < 0.3 && k != j) {
                continue;
            }
            Append(out, "%.1f,%.1f ", x, y);
            lastX = x;
            lastY = y;
        }
        out += "\"/>\n";
        i = j + 1;
    }
}

void DrawNorthArrow(std::string& out, double x, double y) {
    Append(out,
           "<g class=\"north\" transform=\"translate(%.1f,%.1f)\">"
           "<circle r=\"20\" class=\"plate\"/>"
           "<path d=\"M0,-15 L7,9 L0,4 L-7,9 Z\" class=\"arrow\"/>"
           "<text y=\"-22\" text-anchor=\"middle\" class=\"northLabel\">N</text></g>\n",
           x, y);
}

// The length is a round number of feet turned into pixels, so bar and label agree exactly. From
// half a nautical mile up the label has miles and kilometres, as in "5000 ft (0.8 NM, 1.5 km)";
// below that it has metres, as in "2000 ft (610 m)". The plate behind takes the wider of bar and
// label.
void DrawScaleBar(std::string& out, double x, double y, double scale, double feetAcross) {
    const double feet = ScaleBarFeet(feetAcross);
    const double length = feet * scale;
    std::string label;
    if (feet >= FeetPerNm / 2) {
        Append(label, "%.0f ft (%.1f NM, %.1f km)", feet, feet / FeetPerNm, feet * 0.0003048);
    } else {
        Append(label, "%.0f ft (%.0f m)", feet, feet * 0.3048);
    }
    Append(out,
           "<g class=\"scale\"><rect class=\"plate\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
           "height=\"34\" rx=\"4\"/>"
           "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"6\" class=\"barDark\"/>"
           "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"6\" class=\"barLight\"/>"
           "<text x=\"%.1f\" y=\"%.1f\">%s</text></g>\n",
           x - 8, y - 22, std::max(length, TextWidth(label, 12)) + 16, x, y, length / 2,
           x + length / 2, y, length / 2, x, y - 6, label.c_str());
}

// Draws one airport with its top at `top` and returns where the next section starts. The extent
// gives the scale, then things are painted from the bottom up: runways, track, signs, labels,
// markers. Space is reserved in `taken` before the label that must avoid it is placed.
double DrawMapView(std::string& out, const DebriefFlight& flight, const MapView& view, double top) {
    // The extent: the runways, the callouts drawn here and the nearby track.
    double minE = std::numeric_limits<double>::max();
    // Starts inside out, so the first included point sets all four limits.
    double maxE = -minE;
    double minN = minE;
    double maxN = -minE;
    const auto include = [&](double lat, double lon) {
        minE = std::min(minE, view.frame.East(lon));
        maxE = std::max(maxE, view.frame.East(lon));
        minN = std::min(minN, view.frame.North(lat));
        maxN = std::max(maxN, view.frame.North(lat));
    };
    for (const MappedRunway* runway : view.runways) {
        const RunwayRecord& end = runway->end;
        include(end.latitude, end.longitude);
        const double heading = end.heading * Pi / 180;
        // The far end of the runway, worked out from its length and heading. Feet are turned back
        // into degrees because include() takes degrees; the longitude is divided by the cosine
        // that East() multiplies by.
        include(end.latitude + end.length * std::cos(heading) / FeetPerDegree,
                end.longitude +
                    end.length * std::sin(heading) / (FeetPerDegree * view.frame.cosLatitude));
    }
    for (const HeardCallout* callout : view.callouts) {
        const TrackPoint* point = PointAt(flight, callout->tick);
        // Not tested for null: FindMapViews gives a view a callout only after finding a point for
        // the same tick.
        include(point->latitude, point->longitude);
    }
    for (const TrackPoint& point : flight.track) {
        if (view.runways.empty() ||
            view.frame.Distance(point.latitude, point.longitude) < MapTrackRadiusFt) {
            include(point.latitude, point.longitude);
        }
    }
    // At least 800 ft on each side, or 6 percent of the longer side. The minimum also keeps the
    // spans above zero when the aircraft never moved, so the scale below stays finite.
    const double padding = std::max(800.0, 0.06 * std::max(maxE - minE, maxN - minN));
    minE -= padding;
    maxE += padding;
    minN -= padding;
    maxN += padding;
    // The smaller of the two scales, so that both directions fit and a foot is as long north as it
    // is east.
    const double scale = std::min(MapWidth / (maxE - minE), MaxMapHeight / (maxN - minN));
    // A wide, flat extent still gets a map 320 pixels high, with the spare height shared above and
    // below.
    const double height = std::max(320.0, (maxN - minN) * scale);
    const double mapTop = top + 36;
    // The pixel of the frame's origin; the last term of each line centres the extent. If it
    // reaches from -5000 to 15000 ft east and the width decides, the scale is 1140 / 20000 = 0.057
    // and the origin lies at x = 30 + 285 = 315.
    Projection map{view.frame, scale,
                   Margin + (0 - minE) * scale + (MapWidth - (maxE - minE) * scale) / 2,
                   mapTop + (maxN - 0) * scale + (height - (maxN - minN) * scale) / 2};

    // Ids must differ within a page, or the maps would share one clip rectangle. The counter is
    // not reset between calls, so a second page in the same run starts with a higher number.
    static int clipNumber = 0;
    ++clipNumber;
    Append(out, "<text class=\"h2\" x=\"%.1f\" y=\"%.1f\">%s from above</text>\n", Margin, top + 24,
           Escape(view.name).c_str());
    Append(out,
           "<clipPath id=\"map%d\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
           "height=\"%.1f\"/></clipPath>\n",
           clipNumber, Margin, mapTop, MapWidth, height);
    // The attributes carry the origin in degrees, its pixel and the scale, enough for a reader of
    // the SVG to turn a position on the map back into latitude and longitude.
    Append(out,
           "<g class=\"map\" data-airport=\"%s\" data-lat0=\"%.9f\" data-lon0=\"%.9f\" "
           "data-x0=\"%.4f\" data-y0=\"%.4f\" data-px-per-ft=\"%.9f\">\n",
           Escape(view.name).c_str(), view.frame.latitude, view.frame.longitude, map.x0, map.y0,
           scale);
    Append(out,
           "<rect class=\"ground\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n"
           "<g clip-path=\"url(#map%d)\">\n",
           Margin, mapTop, MapWidth, height, clipNumber);

    std::vector<Box> taken;
    const Box bounds{Margin + 4, mapTop + 4, Margin + MapWidth - 4, mapTop + height - 4};
    // Runways: the outline of each end's length and width, its threshold and its number.
    for (const MappedRunway* runway : view.runways) {
        const RunwayRecord& end = runway->end;
        const double heading = end.heading * Pi / 180;
        // The pair (ux, uy) is one foot along the heading and (lx, ly) one foot to its left. For
        // heading 0, uy is -scale, which is up the page, and lx is -scale, which is west.
        const double ux = std::sin(heading) * scale;  // one foot along, in pixels
        const double uy = -std::cos(heading) * scale;
        const double lx = uy;  // one foot to the left
        const double ly = -ux;
        const double x = map.X(end.longitude);
        const double y = map.Y(end.latitude);
        const double half = end.halfWidth;
        const double length = end.length;
        Append(out,
               "<polygon class=\"runway\" data-airport=\"%s\" data-runway=\"%s\" "
               "points=\"%.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f\"/>\n",
               Escape(runway->airport).c_str(), RunwayName(end).c_str(), x + lx * half,
               y + ly * half, x + ux * length + lx * half, y + uy * length + ly * half,
               x + ux * length - lx * half, y + uy * length - ly * half, x - lx * half,
               y - ly * half);
        // A threshold at the very end of the runway needs no line, as the outline already shows
        // it.
        if (end.thresholdOffset > 0) {
            const double tx = x + ux * end.thresholdOffset;
            const double ty = y + uy * end.thresholdOffset;
            Append(out,
                   "<line class=\"threshold\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
                   tx + lx * half, ty + ly * half, tx - lx * half, ty - ly * half);
        }
    }
    // Converted for the whole flight, since DrawTrack needs the indices to match; the clip
    // rectangle cuts off what lies outside the map.
    std::vector<std::pair<double, double>> pixels;
    for (const TrackPoint& point : flight.track) {
        pixels.emplace_back(map.X(point.longitude), map.Y(point.latitude));
    }
    DrawTrack(out, flight, pixels);
    for (const MappedRunway* runway : view.runways) {
        const RunwayRecord& end = runway->end;
        const double heading = end.heading * Pi / 180;
        // The sign stands 22 pixels before the runway end, against the heading, so the numbers of
        // opposite ends come out at opposite ends of the strip. The distance is in pixels and does
        // not change with the scale.
        const double x = map.X(end.longitude) - std::sin(heading) * 22;
        const double y = map.Y(end.latitude) + std::cos(heading) * 22;
        // A sign: light text on a dark plate, unlike the callouts' labels.
        const double half = TextWidth(RunwayName(end), 12) / 2 + 2;
        Append(out,
               "<g class=\"runwaySign\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
               "height=\"18\" rx=\"3\"/><text x=\"%.1f\" y=\"%.1f\">%s</text></g>\n",
               x - half, y - 9, 2 * half, x, y + 4.5, RunwayName(end).c_str());
        // Reserved so that the labels placed below stay off the sign.
        taken.push_back({x - half, y - 9, x + half, y + 9});
    }
    // Every callout marker first, so that no label hides one.
    std::vector<CalloutMark> marks;
    for (const HeardCallout* callout : view.callouts) {
        const TrackPoint* point = PointAt(flight, callout->tick);
        marks.push_back({callout, map.X(point->longitude), map.Y(point->latitude)});
    }
    ReserveMarks(taken, marks);
    // A touchdown is a tick on the ground right after one in the air, so the loop starts at 1 and
    // a bounce makes a second mark. A flight that begins on the ground has none at its start.
    // Touchdowns outside this map are written too but cut off by the clip rectangle.
    for (std::size_t i = 1; i < flight.track.size(); ++i) {
        if (flight.track[i].onGround && !flight.track[i - 1].onGround) {
            // A diamond 12 pixels high, drawn from its top corner, hence the 6 taken off y to
            // centre it on the point.
            Append(out,
                   "<path class=\"touchdown\" data-tick=\"%u\" d=\"M%.1f,%.1f l6,6 l-6,6 l-6,-6 "
                   "Z\"/>\n",
                   flight.track[i].tick, pixels[i].first, pixels[i].second - 6);
            PlacedLabel label =
                PlaceLabel(taken, bounds, pixels[i].first, pixels[i].second, "touchdown", 11);
            DrawLabel(out, label, pixels[i].first, pixels[i].second, "touchdown", "note");
        }
    }

    // Placed after the touchdown labels, whose boxes are now in `taken`, so the callout labels
    // avoid them.
    DrawCallouts(out, taken, bounds, marks, "callout");
    out += "</g>\n";
    // Drawn outside the clipped group and after it, so the bar and the arrow lie over the map.
    // MapWidth / scale is the width of the map in feet.
    DrawScaleBar(out, Margin + 18, mapTop + height - 14, scale, MapWidth / scale);
    DrawNorthArrow(out, Margin + MapWidth - 30, mapTop + 40);
    Append(out,
           "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></g>\n",
           Margin, mapTop, MapWidth, height);
    return mapTop + height + 20;
}

// ---- The approaches from the side ----------------------------------------------------------

struct ApproachView {
    std::size_t first = 0;  // track indices of the profile: the descent to the approach, the
    std::size_t last = 0;   // approach and the roll-out
    std::size_t start = 0;  // the first tick of the approach phase
    // Null when the approach never had a runway; otherwise it points into flight.choices.
    const ChosenRunway* chosen = nullptr;
};

// Makes one approach of each unbroken run of approach and final ticks, then extends it back into
// the descent and forward into the roll-out. Leaving both phases and coming back makes another
// approach. Ranges do not overlap and follow the order of the track.
std::vector<ApproachView> FindApproaches(const DebriefFlight& flight) {
    std::vector<ApproachView> approaches;
    const auto& track = flight.track;
    std::size_t i = 0;
    while (i < track.size()) {
        if (track[i].phase != PhaseApproach && track[i].phase != PhaseFinal) {
            ++i;
            continue;
        }
        ApproachView approach;
        approach.start = i;
        // The descent into the approach: airborne, from at most 1500 ft, for at most a minute.
        approach.first = i;
        // The descent may not reach back into the previous profile. The test against `earliest` in
        // the loop also keeps the index before `first` from going below 0.
        const std::size_t earliest = approaches.empty() ? 0 : approaches.back().last + 1;
        while (approach.first > earliest && track[approach.first - 1].phase == PhaseAirborne &&
               track[approach.first - 1].radioAltitude <= DescentShownFt &&
               track[i].tick - track[approach.first - 1].tick <= DescentShownTicks) {
            --approach.first;
        }
        while (i < track.size() &&
               (track[i].phase == PhaseApproach || track[i].phase == PhaseFinal)) {
            ++i;
        }
        // The loop stopped one past the run, and the run has at least one tick, so i - 1 is its
        // last.
        approach.last = i - 1;
        // No break, so when a runway was chosen more than once during the approach the latest
        // choice is kept.
        for (const ChosenRunway& chosen : flight.choices) {
            if (chosen.tick >= track[approach.start].tick &&
                chosen.tick <= track[approach.last].tick) {
                approach.chosen = &chosen;
            }
        }
        // The roll-out: on the ground, on the runway, until the landing report.
        if (approach.chosen != nullptr) {
            const RunwayRecord& runway = approach.chosen->runway;
            // The first message after the last approach tick. It must be found before the loop
            // below moves i, since the test reads track[i - 1].
            const auto reported = std::find_if(
                flight.messages.begin(), flight.messages.end(),
                [&](const ShownMessage& message) { return message.tick > track[i - 1].tick; });
            // When no message followed, only the phase and the position end the roll-out.
            while (i < track.size() && track[i].phase == PhaseGround &&
                   (reported == flight.messages.end() || track[i].tick <= reported->tick)) {
                const RunwayPosition position =
                    PositionFrom(runway, track[i].latitude, track[i].longitude);
                // Ends 200 ft beyond the runway's side or far end. With a length of 8000 ft and an
                // offset of 500 ft the far end is at -7500 ft to go, so the profile stops once
                // past -7700.
                if (position.crossFt > runway.halfWidth + 200.0 ||
                    position.toGoFt < runway.thresholdOffset - runway.length - 200.0) {
                    break;
                }
                // Moves i along as well, so the search for the next approach starts after the
                // roll-out.
                approach.last = i++;
            }
        }
        approaches.push_back(approach);
    }
    return approaches;
}

// Whole miles have no decimals, others one: half a mile gives "0.5". Adding up grid steps may
// leave a tiny negative number instead of 0, which would print as "-0"; that is turned into "0".
std::string NmLabel(double feet) {
    std::string text;
    const double nm = feet / FeetPerNm;
    Append(text, std::fabs(nm - std::round(nm)) < 1e-6 ? "%.0f" : "%.1f", nm);
    return text == "-0" ? "0" : text;
}

// Draws one profile below `top` and returns where the next section starts. Distances to the
// threshold run from left to right, so the aircraft flies rightwards, and the height is the radio
// altitude.
double DrawApproach(std::string& out, const DebriefFlight& flight, const ApproachView& approach,
                    int number, double top) {
    const auto& track = flight.track;
    std::string title;
    Append(title, "Approach %d", number);
    // With no runway there is no threshold to measure from, so a heading line is all that can be
    // drawn.
    if (approach.chosen == nullptr) {
        Append(title, ": no runway lined up, none chosen (from %s, tick %u)",
               Clock(track[approach.start].tick).c_str(), track[approach.start].tick);
        Append(out, "<text class=\"h2\" x=\"%.1f\" y=\"%.1f\">%s</text>\n", Margin, top + 24,
               Escape(title).c_str());
        return top + 44;
    }
    const RunwayRecord& runway = approach.chosen->runway;
    std::string airport;
    for (const MappedRunway& mapped : flight.runways) {
        // The match is exact, so it needs the same coordinates in the chosen record and in the
        // runway list. When nothing matches, the title simply leaves the airport out.
        if (mapped.end.latitude == runway.latitude && mapped.end.longitude == runway.longitude) {
            airport = mapped.airport + " ";
        }
    }
    Append(title, ": runway %s%s, chosen at %s (tick %u)", airport.c_str(),
           RunwayName(runway).c_str(), Clock(approach.chosen->tick).c_str(), approach.chosen->tick);

    // Entry k belongs to track[approach.first + k]; the pixels built further down use the same
    // shift.
    std::vector<RunwayPosition> positions;
    double farthest = 3000;
    double highest = 0;
    for (std::size_t i = approach.first; i <= approach.last; ++i) {
        positions.push_back(PositionFrom(runway, track[i].latitude, track[i].longitude));
        farthest = std::max(farthest, positions.back().toGoFt);
        highest = std::max(highest, track[i].radioAltitude);
    }
    // Rounded up to a quarter of a mile: 20000 ft is 13.2 quarters, so the plot starts at 14,
    // which is 3.5 NM or 21266 ft. The 3000 ft above keep a very short approach readable.
    const double left = std::ceil(farthest / (FeetPerNm / 4)) * (FeetPerNm / 4);
    // Runs 500 ft past the runway's far end or the last position, whichever is farther along. As
    // the last position also counts in `farthest`, right stays at least 500 ft below left and the
    // division in X is never by zero.
    const double right = std::min(runway.thresholdOffset - static_cast<double>(runway.length),
                                  positions.back().toGoFt) -
                         500;
    // Rounded up to 200 ft with 100 ft to spare: a highest point of 1850 ft gives 2000. The
    // minimum of 1400 keeps the 1200 ft gate and its label inside the plot.
    const double ceiling = std::ceil(std::max(1400.0, highest + 100) / 200) * 200;
    const double plotLeft = Margin + 60;
    const double plotRight = PageWidth - Margin - 10;
    const double plotTop = top + 60;
    const double plotHeight = 340;
    const double plotBottom = plotTop + plotHeight;
    const auto X = [&](double toGo) {
        // A distance of `left` falls on the left edge and `right` on the right edge.
        return plotLeft + (left - toGo) / (left - right) * (plotRight - plotLeft);
    };
    const auto Y = [&](double feet) { return plotBottom - feet / ceiling * plotHeight; };

    static int clipNumber = 0;
    ++clipNumber;
    Append(out, "<text class=\"h2\" x=\"%.1f\" y=\"%.1f\">%s</text>\n", Margin, top + 24,
           Escape(title).c_str());
    Append(out,
           "<g class=\"profile\" data-runway=\"%s\"><clipPath id=\"plot%d\"><rect x=\"%.1f\" "
           "y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n"
           "<rect class=\"plot\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
           RunwayName(runway).c_str(), clipNumber, plotLeft, plotTop, plotRight - plotLeft,
           plotHeight, plotLeft, plotTop, plotRight - plotLeft, plotHeight);

    // What the lines are.
    const double keyY = top + 44;
    // The two bytes before " path" are the degree sign in UTF-8. A hex escape takes in every hex
    // digit after it, so the space that follows is needed to end it.
    Append(out,
           "<g class=\"legend\"><line class=\"glide\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
           "y2=\"%.1f\"/><text x=\"%.1f\" y=\"%.1f\">3\xC2\xB0 path</text>"
           "<line class=\"tooHigh\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
           "<text x=\"%.1f\" y=\"%.1f\">too high above this line: distance to go / 13 + 50 ft"
           "</text>"
           "<rect class=\"band\" x=\"%.1f\" y=\"%.1f\" width=\"24\" height=\"10\"/>"
           "<text x=\"%.1f\" y=\"%.1f\">where a warning still true becomes \"Unstable\"</text>"
           "</g>\n",
           Margin, keyY, Margin + 24, keyY, Margin + 30, keyY + 4, Margin + 100, keyY, Margin + 124,
           keyY, Margin + 130, keyY + 4, Margin + 500, keyY - 5, Margin + 530, keyY + 4);

    // Grid and axes.
    const double nmStep = left - right > 4 * FeetPerNm ? FeetPerNm : FeetPerNm / 2;
    // Starts from a multiple of the step, so that a line falls on the threshold at 0; the first
    // multiple may lie left of the plot's end and is skipped. The extra foot in the limit saves
    // the last line from rounding errors.
    for (double d = std::floor(right / nmStep) * nmStep; d <= left + 1; d += nmStep) {
        if (d < right) {
            continue;
        }
        Append(out,
               "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
               "<text class=\"axis\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
               X(d), plotTop, X(d), plotBottom, X(d), plotBottom + 16, NmLabel(d).c_str());
    }
    const double feetStep = ceiling > 3000 ? 500 : 200;
    for (double h = 0; h <= ceiling; h += feetStep) {
        Append(out,
               "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
               "<text class=\"axis\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n",
               plotLeft, Y(h), plotRight, Y(h), plotLeft - 6, Y(h) + 4, h);
    }
    Append(out,
           "<text class=\"axisTitle\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">distance to "
           "the threshold (NM; negative: past it)</text>\n"
           "<text class=\"axisTitle\" transform=\"translate(%.1f,%.1f) rotate(-90)\" "
           "text-anchor=\"middle\">height above ground (ft)</text>\n",
           (plotLeft + plotRight) / 2, plotBottom + 34, Margin + 12, (plotTop + plotBottom) / 2);

    // The bands and rule lines may reach above the plot, as the limit does on a long approach, and
    // are cut here. The flight is drawn later, on top of them.
    Append(out, "<g clip-path=\"url(#plot%d)\">\n", clipNumber);
    // The re-check band, the zone above the too-high limit, the gates, the 3-degree path.
    Append(out, "<rect class=\"band\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
           plotLeft, Y(450), plotRight - plotLeft, Y(300) - Y(450));
    // The height of the limit at the left edge: 21266 / 13 + 50, about 1686 ft. From there the
    // line falls to 50 ft at the threshold, and the shaded zone is all that lies above it.
    const double limitLeft = left / TooHighSlope + TooHighBaseFt;
    Append(out,
           "<polygon class=\"tooHighZone\" points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\"/>\n"
           "<line class=\"tooHigh\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
           X(left), plotTop, X(left), Y(limitLeft), X(0), Y(TooHighBaseFt), X(0), plotTop, X(left),
           Y(limitLeft), X(0), Y(TooHighBaseFt));
    // At the same 21266 ft a slope of 3 degrees gives about 1115 ft. This path ends at height 0 on
    // the threshold.
    const double pathLeft = left * std::tan(GlidePathDegrees * Pi / 180);
    Append(out, "<line class=\"glide\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
           X(left), Y(pathLeft), X(0), Y(0));
    // The 300 ft label goes under its line and the others above theirs, which leaves the band
    // between 300 and 450 ft free of both its labels.
    for (std::size_t g = 0; g < std::size(Gates); ++g) {
        Append(out,
               "<line class=\"gate\" data-gate=\"%d\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" "
               "y2=\"%.1f\"/>"
               "<text class=\"gateLabel\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
               Gates[g], plotLeft, Y(Gates[g]), plotRight, Y(Gates[g]), plotRight - 6,
               Y(Gates[g]) + (Gates[g] == 300 ? 13 : -4), GateNames[g]);
    }
    // The runway and the deep-landing limit.
    const double runwayFrom = runway.thresholdOffset;
    const double runwayTo = runway.thresholdOffset - static_cast<double>(runway.length);
    Append(out, "<line class=\"runwayBar\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
           X(runwayFrom), plotBottom - 3, X(runwayTo), plotBottom - 3);
    // The limit is counted in feet past the threshold, which is negative on this axis.
    Append(out,
           "<line class=\"deepLimit\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
           "<text class=\"note\" x=\"%.1f\" y=\"%.1f\">deep landing beyond %d ft</text>\n",
           X(-flight.maxTouchdownDistance), plotBottom - 22, X(-flight.maxTouchdownDistance),
           plotBottom, X(-flight.maxTouchdownDistance) + 4, plotBottom - 24,
           flight.maxTouchdownDistance);
    out += "</g>\n";
    Append(out,
           "<line class=\"thresholdLine\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
           "<text class=\"note\" x=\"%.1f\" y=\"%.1f\">threshold</text>\n",
           X(0), plotTop, X(0), plotBottom, X(0) + 4, plotTop + 14);

    // The flight, coloured by phase.
    std::vector<std::pair<double, double>> pixels;
    // Holds nothing but this stretch of track, so that DrawTrack's indices agree with `pixels`.
    DebriefFlight part;
    for (std::size_t i = approach.first; i <= approach.last; ++i) {
        part.track.push_back(track[i]);
        pixels.emplace_back(X(positions[i - approach.first].toGoFt), Y(track[i].radioAltitude));
    }
    Append(out, "<g clip-path=\"url(#plot%d)\">\n", clipNumber);
    DrawTrack(out, part, pixels);
    out += "</g>\n";

    // The list starts with the texts already drawn: the deep-landing note, the threshold note and
    // the gate labels. These boxes repeat the positions used above, so moving one of those texts
    // means changing its box as well.
    const double deepX = X(-flight.maxTouchdownDistance);
    std::vector<Box> taken{{deepX, plotBottom - 36, deepX + 140, plotBottom - 20},
                           {X(0), plotTop, X(0) + 60, plotTop + 18}};
    for (std::size_t g = 0; g < std::size(Gates); ++g) {
        // The same shift as where the gate labels are drawn.
        const double labelY = Y(Gates[g]) + (Gates[g] == 300 ? 13 : -4);
        taken.push_back(
            {plotRight - 6 - TextWidth(GateNames[g], 11), labelY - 11, plotRight, labelY + 2});
    }
    const Box bounds{plotLeft + 2, plotTop + 2, plotRight - 2, plotBottom - 2};
    const std::uint32_t firstTick = track[approach.first].tick;
    const std::uint32_t lastTick = track[approach.last].tick;
    std::vector<CalloutMark> marks;
    for (const HeardCallout& callout : flight.callouts) {
        if (callout.tick >= firstTick && callout.tick <= lastTick) {
            const TrackPoint* point = PointAt(flight, callout.tick);
            // The pointer difference is the index in the whole track, and taking off
            // approach.first gives the index in `pixels`. The tick test above keeps it in range,
            // as PointAt then finds a point between the first and the last of this profile.
            const auto [x, y] =
                pixels[static_cast<std::size_t>(point - &track[0]) - approach.first];
            marks.push_back({&callout, x, y});
        }
    }
    ReserveMarks(taken, marks);
    for (std::size_t i = approach.first + 1; i <= approach.last; ++i) {
        if (track[i].onGround && !track[i - 1].onGround) {
            const auto [x, y] = pixels[i - approach.first];
            Append(out, "<path class=\"touchdown\" d=\"M%.1f,%.1f l6,6 l-6,6 l-6,-6 Z\"/>\n", x,
                   y - 6);
            // Reserved before its own label is placed, so the word does not cover the diamond.
            taken.push_back({x - 6, y - 12, x + 6, y});
            DrawLabel(out, PlaceLabel(taken, bounds, x, y - 6, "touchdown", 11), x, y - 6,
                      "touchdown", "note");
        }
    }
    DrawCallouts(out, taken, bounds, marks, "profileCallout");
    out += "</g>\n";
    // Leaves room for the numbers and the title under the axis.
    return plotBottom + 60;
}

// ---- The page ------------------------------------------------------------------------------

const char* const Style = R"(
  text { font-family: "DejaVu Sans", "Segoe UI", Arial, Helvetica, sans-serif; fill: #222; }
  .h1 { font-size: 26px; font-weight: bold; }
  .h2 { font-size: 18px; font-weight: bold; }
  .sub { font-size: 14px; fill: #555; }
  .page { fill: #ffffff; }
  .ground { fill: #eef2e6; }
  .frame { fill: none; stroke: #8a8f80; stroke-width: 1; }
  .runway { fill: #a4a9ae; stroke: #4f5357; stroke-width: 1; }
  .threshold { stroke: #ffffff; stroke-width: 3; }
  .runwaySign rect { fill: #263238; }
  .runwaySign text { font-size: 12px; font-weight: bold; text-anchor: middle; fill: #ffffff; }
  .track { fill: none; stroke-width: 2.6; stroke-linejoin: round; stroke-linecap: round; }
  .marker { fill: #ffffff; stroke: #111111; stroke-width: 2; }
  .touchdown { fill: #111111; }
  .calloutLabel { font-size: 12px; font-weight: bold; paint-order: stroke; stroke: #ffffff;
                  stroke-width: 3px; stroke-linejoin: round; }
  .note { font-size: 11px; fill: #444; paint-order: stroke; stroke: #ffffff; stroke-width: 3px; }
  .leader { stroke: #555555; stroke-width: 0.8; }
  .plate { fill: #ffffff; fill-opacity: 0.85; stroke: #8a8f80; stroke-width: 0.8; }
  .arrow { fill: #222222; }
  .northLabel { font-size: 13px; font-weight: bold; }
  .barDark { fill: #222222; }
  .barLight { fill: #ffffff; stroke: #222222; stroke-width: 0.8; }
  .scale text { font-size: 12px; }
  .plot { fill: #fbfcfe; stroke: #8a8f80; stroke-width: 1; }
  .grid { stroke: #e3e6ea; stroke-width: 1; }
  .axis { font-size: 11px; fill: #555; }
  .axisTitle { font-size: 12px; fill: #333; }
  .band { fill: #fff3c4; fill-opacity: 0.7; }
  .tooHighZone { fill: #e53935; fill-opacity: 0.08; }
  .tooHigh { stroke: #c62828; stroke-width: 1.6; stroke-dasharray: 7 4; }
  .glide { stroke: #2e7d32; stroke-width: 1.6; }
  .lineLabel { font-size: 12px; }
  .tooHighLabel { fill: #c62828; }
  .glideLabel { fill: #2e7d32; }
  .gate { stroke: #7a7f88; stroke-width: 1; stroke-dasharray: 3 3; }
  .gateLabel { font-size: 11px; fill: #555; }
  .runwayBar { stroke: #a4a9ae; stroke-width: 6; }
  .thresholdLine { stroke: #111111; stroke-width: 1.2; }
  .deepLimit { stroke: #c62828; stroke-width: 2; }
  .report { fill: #f4f7fb; stroke: #9db3cc; stroke-width: 1; }
  .reportText { font-size: 15px; font-family: "DejaVu Sans Mono", Consolas, monospace; }
  .th { font-size: 12px; font-weight: bold; fill: #444; }
  .td { font-size: 12px; }
  .rowShade { fill: #f3f5f7; }
  .legend text { font-size: 12px; }
)";

void DrawLegend(std::string& out, double y) {
    double x = Margin;
    out += "<g class=\"legend\">";
    // Counts through the phases, so their numbers must be consecutive from start-up to final.
    for (int phase = PhaseStartup; phase <= PhaseFinal; ++phase) {
        Append(out,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
               "stroke-width=\"4\" stroke-linecap=\"round\"/><text x=\"%.1f\" y=\"%.1f\">%s</text>",
               x, y, x + 24, y, PhaseColour(phase), x + 30, y + 4, PhaseLabel(phase));
        // 30 pixels to the start of the text, its estimated width and a gap of 10.
        x += 40 + TextWidth(PhaseLabel(phase), 12);
    }
    Append(out,
           "<circle class=\"marker\" cx=\"%.1f\" cy=\"%.1f\" r=\"5\"/><text x=\"%.1f\" "
           "y=\"%.1f\">callout heard</text>",
           x + 6, y, x + 16, y + 4);
    x += 120;
    Append(out,
           "<path class=\"touchdown\" d=\"M%.1f,%.1f l6,6 l-6,6 l-6,-6 Z\"/><text x=\"%.1f\" "
           "y=\"%.1f\">touchdown</text>",
           x + 6, y - 6, x + 16, y + 4);
    x += 100;
    Append(out,
           "<rect class=\"runway\" x=\"%.1f\" y=\"%.1f\" width=\"26\" height=\"7\"/><text "
           "x=\"%.1f\" y=\"%.1f\">runway (from the runway file)</text>",
           x, y - 3.5, x + 32, y + 4);
    out += "</g>\n";
}

// Returns where the next section starts. A report takes a box of 48 pixels and a gap of 10, and
// its text stays on one line.
double DrawReports(std::string& out, const DebriefFlight& flight, double top) {
    Append(out, "<text class=\"h2\" x=\"%.1f\" y=\"%.1f\">Landing reports</text>\n", Margin,
           top + 24);
    double y = top + 40;
    if (flight.messages.empty()) {
        Append(out, "<text class=\"sub\" x=\"%.1f\" y=\"%.1f\">None shown on this flight.</text>\n",
               Margin, y + 16);
        return y + 36;
    }
    for (const ShownMessage& message : flight.messages) {
        Append(out,
               "<g class=\"message\" data-tick=\"%u\"><rect class=\"report\" x=\"%.1f\" "
               "y=\"%.1f\" width=\"%.1f\" height=\"48\" rx=\"6\"/>"
               "<text class=\"reportText\" x=\"%.1f\" y=\"%.1f\">%s</text>"
               "<text class=\"sub\" x=\"%.1f\" y=\"%.1f\">shown at %s (tick %u)</text></g>\n",
               message.tick, Margin, y, MapWidth, Margin + 14, y + 21, Escape(message.text).c_str(),
               Margin + 14, y + 40, Clock(message.tick).c_str(), message.tick);
        y += 58;
    }
    return y + 6;
}

double DrawCalloutTable(std::string& out, const DebriefFlight& flight, double top) {
    Append(out, "<text class=\"h2\" x=\"%.1f\" y=\"%.1f\">Every callout heard</text>\n", Margin,
           top + 24);
    // Columns and Heads go together by index; the cells below pick their column by number, so a
    // new column needs a change in all three places.
    static const double Columns[] = {0, 80, 140, 320, 420, 540};
    static const char* const Heads[] = {"time",  "tick",   "callout",
                                        "phase", "height", "ground speed"};
    double y = top + 48;
    for (std::size_t c = 0; c < std::size(Columns); ++c) {
        Append(out, "<text class=\"th\" x=\"%.1f\" y=\"%.1f\">%s</text>", Margin + 8 + Columns[c],
               y, Heads[c]);
    }
    out += "\n";
    // The callouts heard and those turned off, in the order they fell due.
    std::vector<std::pair<const HeardCallout*, bool>> rows;  // with whether it was heard
    for (const HeardCallout& callout : flight.callouts) {
        rows.emplace_back(&callout, true);
    }
    for (const HeardCallout& callout : flight.turnedOff) {
        rows.emplace_back(&callout, false);
    }
    // A stable sort: on the same tick a callout heard comes before one turned off, and within each
    // kind the original order stays.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first->tick < b.first->tick; });
    int row = 0;
    for (const auto& [entry, heard] : rows) {
        const HeardCallout& callout = *entry;
        y += 20;
        // Null when the track is empty; the phase is then left blank and height and speed are
        // shown as 0.
        const TrackPoint* point = PointAt(flight, callout.tick);
        // Shades the first row and then every other one. The rectangle is written before the text
        // so that it lies behind it.
        if (row++ % 2 == 0) {
            Append(out,
                   "<rect class=\"rowShade\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"20\"/>",
                   Margin, y - 14, 660.0);
        }
        Append(out,
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">%s</text>"
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">%u</text>"
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">%s</text>"
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">%s</text>"
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">%.0f ft</text>"
               "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">%.0f kt</text>\n",
               Margin + 8 + Columns[0], y, Clock(callout.tick).c_str(), Margin + 8 + Columns[1], y,
               callout.tick, Margin + 8 + Columns[2], y,
               Escape(heard ? callout.name : callout.name + " (turned off)").c_str(),
               Margin + 8 + Columns[3], y, point ? PhaseLabel(point->phase) : "",
               Margin + 8 + Columns[4], y, point ? point->radioAltitude : 0.0,
               Margin + 8 + Columns[5], y, point ? point->groundSpeed : 0.0);
    }
    if (rows.empty()) {
        y += 20;
        Append(out, "<text class=\"td\" x=\"%.1f\" y=\"%.1f\">None.</text>\n", Margin + 8, y);
    }
    return y + 30;
}

}  // namespace

// Draws the body first, because the height in the SVG header is known only once the last section
// has returned its end. The drawing functions take the y to start at and return the y for the
// next, so sections can be moved without changing the others.
std::string DrawDebrief(const DebriefFlight& flight) {
    std::string body;
    double y = Margin;
    Append(body, "<text class=\"h1\" x=\"%.1f\" y=\"%.1f\">Tarvik debrief: %s</text>\n", Margin,
           y + 20, Escape(flight.title).c_str());
    // The last tick stands for the length of the flight, which holds because ticks are counted
    // from the start.
    const std::uint32_t ticks = flight.track.empty() ? 0 : flight.track.back().tick;
    Append(body,
           "<text class=\"sub\" x=\"%.1f\" y=\"%.1f\">%s of flight (%u ticks of 200 ms), "
           "callouts heard: %u, landing reports: %u. Each callout is marked where the aircraft "
           "was when it was played.</text>\n",
           Margin, y + 44, Clock(ticks).c_str(), ticks,
           static_cast<unsigned>(flight.callouts.size()),
           static_cast<unsigned>(flight.messages.size()));
    DrawLegend(body, y + 70);
    y += 84;
    for (const MapView& view : FindMapViews(flight)) {
        y = DrawMapView(body, flight, view, y);
    }
    // Numbers the approaches from 1 in the order flown, including those without a runway.
    int number = 0;
    for (const ApproachView& approach : FindApproaches(flight)) {
        y = DrawApproach(body, flight, approach, ++number, y);
    }
    y = DrawReports(body, flight, y);
    y = DrawCalloutTable(body, flight, y);

    std::string page;
    // The height is rounded up, so a fraction of a pixel at the bottom is not cut off.
    Append(page,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" "
           "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
           PageWidth, std::ceil(y), PageWidth, std::ceil(y));
    // Joined with += because the style sheet is longer than Append can take in one call. The title
    // is escaped; the style is constant text and goes in as it is.
    page += "<title>Tarvik debrief: " + Escape(flight.title) + "</title>\n<style>" + Style +
            "</style>\n";
    // The background comes before the body, as anything painted earlier would be hidden under it.
    Append(page, "<rect class=\"page\" width=\"%.0f\" height=\"%.0f\"/>\n", PageWidth,
           std::ceil(y));
    page += body;
    page += "</svg>\n";
    return page;
}
