#!/usr/bin/env python3
"""Checks a tarvik-debrief page.

  check_debrief.py svg PAGE.svg TIMELINE.txt [--runway-fixture]
      PAGE must be well-formed XML; its callout markers must be the callouts of the replay's
      TIMELINE one to one (tick, id, name), its landing reports the timeline's messages, each
      profile marker one of the timeline's callouts, and the callouts its table lists as
      "(turned off)" the timeline's callouts turned off (--trace), in order. With --runway-fixture, the outline of runway
      09 of TEST (47 N, 8 E, true heading 90, 10000 ft long, 150 ft wide) must have its corners
      where the map's projection puts them.
  check_debrief.py png PAGE.png WIDTH HEIGHT
      PAGE must be a picture of WIDTH x HEIGHT pixels in which the page's colours appear: the
      final-approach track, the approach track, the runways and the callout markers.
"""
import math
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
FEET_PER_DEGREE = 364566.93


def fail(message):
    print("check_debrief: " + message, file=sys.stderr)
    sys.exit(1)


def timeline_events(path):
    callouts, messages, turned_off = [], [], []
    with open(path, encoding="utf-8") as timeline:
        for line in timeline:
            tick, kind, rest = line.rstrip("\n").split(" ", 2)
            if kind == "callout":
                callout_id, name = rest.split(" ", 1)
                callouts.append((int(tick), int(callout_id), name))
            elif kind == "callout-off":
                turned_off.append(rest.split(" ", 1)[1])
            elif kind == "message":
                messages.append((int(tick), rest))
    return callouts, messages, turned_off


def marked(root, css_class):
    return [(int(g.get("data-tick")), int(g.get("data-id")), g.get("data-callout"))
            for g in root.iter(SVG + "g") if g.get("class") == css_class]


def check_runway_fixture(root):
    # The corners of runway 09L of TEST, worked out by hand in feet east and north of its end's
    # position: 75 ft to the left (north) and right (south), and 10000 ft along (east).
    corners = [(0, 75), (10000, 75), (10000, -75), (0, -75)]
    for view in root.iter(SVG + "g"):
        if view.get("class") != "map" or view.get("data-airport") != "TEST":
            continue
        lat0, lon0 = float(view.get("data-lat0")), float(view.get("data-lon0"))
        x0, y0 = float(view.get("data-x0")), float(view.get("data-y0"))
        scale = float(view.get("data-px-per-ft"))
        east0 = (8.0 - lon0) * math.cos(math.radians(lat0)) * FEET_PER_DEGREE
        north0 = (47.0 - lat0) * FEET_PER_DEGREE
        for polygon in view.iter(SVG + "polygon"):
            if polygon.get("class") == "runway" and polygon.get("data-runway") == "09L":
                points = [tuple(map(float, p.split(","))) for p in polygon.get("points").split()]
                for (east, north), (x, y) in zip(corners, points):
                    want = (x0 + (east0 + east) * scale, y0 - (north0 + north) * scale)
                    if abs(want[0] - x) > 0.01 or abs(want[1] - y) > 0.01:
                        fail(f"runway 09L corner {east},{north} ft drawn at {x},{y}, not {want}")
                return
    fail("no outline of runway 09L in a map of TEST")


def check_svg(page, timeline, fixture):
    try:
        root = ET.parse(page).getroot()
    except ET.ParseError as error:
        fail(f"{page} is not well-formed: {error}")
    if root.tag != SVG + "svg":
        fail(f"{page}: the root is {root.tag}, not svg")
    callouts, messages, turned_off = timeline_events(timeline)
    markers = marked(root, "callout")
    if sorted(markers) != sorted(callouts):
        fail(f"map markers {markers}\n  differ from the timeline's callouts {callouts}")
    in_profiles = marked(root, "profileCallout")
    if any(marker not in callouts for marker in in_profiles):
        fail(f"profile markers {in_profiles} not all in the timeline {callouts}")
    shown = [(int(g.get("data-tick")), "".join(g.itertext()).split("shown at")[0])
             for g in root.iter(SVG + "g") if g.get("class") == "message"]
    if shown != messages:
        fail(f"landing reports {shown} differ from the timeline's messages {messages}")
    listed_off = [text.text[:-len(" (turned off)")] for text in root.iter(SVG + "text")
                  if text.get("class") == "td" and (text.text or "").endswith(" (turned off)")]
    if listed_off != turned_off:
        fail(f"callouts listed as turned off {listed_off}\n  differ from the timeline's "
             f"{turned_off}")
    if fixture:
        check_runway_fixture(root)
    print(f"{page}: well-formed; {len(markers)} callout markers match the timeline, "
          f"{len(in_profiles)} in profiles, {len(shown)} landing reports, {len(listed_off)} "
          f"callouts turned off")


def png_pixels(path):
    """The RGB(A) rows of an 8-bit, non-interlaced PNG, with its width and channel count."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is no PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail(f"{path}: unexpected PNG format {header}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, channels, rows


def check_png(path, want_width, want_height):
    width, height, channels, rows = png_pixels(path)
    if (width, height) != (want_width, want_height):
        fail(f"{path} is {width}x{height}, not {want_width}x{want_height}")
    colours = {"final track": (0xD8, 0x1B, 0x60), "approach track": (0xF3, 0x9C, 0x12),
               "runway": (0xA4, 0xA9, 0xAE), "map ground": (0xEE, 0xF2, 0xE6)}
    counts = dict.fromkeys(colours, 0)
    white = 0
    wanted = {rgb: name for name, rgb in colours.items()}
    for row in rows:
        for i in range(0, len(row), channels):
            rgb = (row[i], row[i + 1], row[i + 2])
            if rgb == (255, 255, 255):
                white += 1
            elif rgb in wanted:
                counts[wanted[rgb]] += 1
    for name, count in counts.items():
        if count < 200:
            fail(f"{path}: hardly any {name} drawn ({count} pixels)")
    if white > 0.9 * width * height:
        fail(f"{path}: almost blank ({white} white pixels of {width * height})")
    print(f"{path}: {width}x{height}, pixels of " +
          ", ".join(f"{name} {count}" for name, count in counts.items()))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "svg":
        check_svg(sys.argv[2], sys.argv[3], "--runway-fixture" in sys.argv[4:])
    elif len(sys.argv) == 5 and sys.argv[1] == "png":
        check_png(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        fail(__doc__)
