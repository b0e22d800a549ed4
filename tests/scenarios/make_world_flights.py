#!/usr/bin/env python3
"""Writes the flights of the scenarios flown on the world runway file (the folders world_* here,
each holding world-runways.txt) from the runway ends of that file:

    tests/scenarios/make_world_flights.py build/debug/data/r4.csv

Each flight is flown by a few simple manoeuvres, one tick (200 ms) at a time, positions worked out
in feet from a runway end and turned into degrees with the program's own feet-per-degree. A "put"
moves the aircraft at once, as a simulator does when the user starts a new flight or slews. Rows
are written where the program samples them (every fifth tick, and every tick from 800 ft down to
the first tick on the ground); the replay holds each row until the next. Run it again after
changing a manoeuvre, then make each expected.txt with tarvik-replay --trace and read it through.
"""
import math
import sys
from pathlib import Path

FEET_PER_DEGREE = 364566.93
TICKS_PER_SECOND = 5
KNOT = 6076.12 / 3600.0  # feet per second
HERE = Path(__file__).resolve().parent


class Runway:
    """One runway end of the file: position, true heading (column 6 plus column 10)."""

    def __init__(self, fields):
        self.name = f"{fields[0]} {fields[1]}"
        self.lat, self.lon = float(fields[2]), float(fields[3])
        self.heading = float(fields[5]) + float(fields[9] or 0)

    def point(self, along, cross):
        """Latitude and longitude `along` feet down the runway and `cross` feet right of it."""
        h = math.radians(self.heading)
        north = along * math.cos(h) - cross * math.sin(h)
        east = along * math.sin(h) + cross * math.cos(h)
        lat = self.lat + north / FEET_PER_DEGREE
        return lat, self.lon + east / (FEET_PER_DEGREE * math.cos(math.radians(self.lat)))

    def frame(self, lat, lon):
        """Along-track and cross-track (right positive) feet of a position."""
        north = (lat - self.lat) * FEET_PER_DEGREE
        east = (lon - self.lon) * FEET_PER_DEGREE * math.cos(math.radians(self.lat))
        h = math.radians(self.heading)
        return east * math.sin(h) + north * math.cos(h), east * math.cos(h) - north * math.sin(h)


def read_runways(path, wanted):
    runways = {}
    try:
        with open(path, encoding="utf-8") as lines:
            for number, line in enumerate(lines, start=1):
                fields = line.rstrip("\r\n").split(",")
                if len(fields) >= 13 and f"{fields[0]} {fields[1]}" in wanted:
                    try:
                        runways[f"{fields[0]} {fields[1]}"] = Runway(fields)
                    except ValueError as error:
                        sys.exit(f"make_world_flights.py: {path}:{number}: {error}")
    except OSError as error:
        sys.exit(f"make_world_flights.py: cannot read {path}: {error.strerror}")
    missing = set(wanted) - set(runways)
    if missing:
        sys.exit(f"make_world_flights.py: {path}: no runway end {', '.join(sorted(missing))}")
    return runways


class Aircraft:
    def __init__(self):
        self.lat = self.lon = self.heading = self.gs = self.ra = self.vs = 0.0
        self.flaps, self.on_ground = 0, True
        self.rows = []

    def put(self, runway, along, cross, heading, gs=0.0, ra=0.0, flaps=0):
        """Puts the aircraft somewhere at once, as a new flight or a slew does."""
        self.lat, self.lon = runway.point(along, cross)
        self.heading, self.gs, self.ra, self.flaps = heading % 360.0, gs, ra, flaps
        self.on_ground, self.vs = ra == 0, 0.0

    def tick(self):
        step = 1.0 / TICKS_PER_SECOND
        h = math.radians(self.heading)
        self.lat += self.gs * KNOT * step * math.cos(h) / FEET_PER_DEGREE
        self.lon += self.gs * KNOT * step * math.sin(h) / (
            FEET_PER_DEGREE * math.cos(math.radians(self.lat)))
        self.ra = max(0.0, self.ra + self.vs / 60.0 * step)
        self.rows.append((self.lat, self.lon, self.heading, self.gs, self.ra, self.on_ground,
                          self.flaps, self.vs))

    def fly(self, seconds, gs=None, turn=0.0, vs=0.0, flaps=None, on_ground=None):
        """Flies `seconds`, the speed changing evenly to `gs`, turning `turn` degrees evenly, at
        the vertical speed `vs` (feet per minute)."""
        ticks = round(seconds * TICKS_PER_SECOND)
        start_gs = self.gs
        self.flaps = self.flaps if flaps is None else flaps
        self.on_ground = self.on_ground if on_ground is None else on_ground
        self.vs = vs
        for i in range(1, ticks + 1):
            if gs is not None:
                self.gs = start_gs + (gs - start_gs) * i / ticks
            self.heading = (self.heading + turn / ticks) % 360.0
            self.tick()

    def final(self, runway, touchdown_along, gs, flare_vs=-300.0):
        """Steers onto the extended centre line of `runway` and down a straight glide to touch
        down `touchdown_along` feet past its end, slowing by a knot a second towards `gs`;
        below 30 ft the aircraft flares at `flare_vs`. Ends with the first tick on the ground."""
        while self.ra > 0:
            along, cross = runway.frame(self.lat, self.lon)
            self.gs = max(gs, self.gs - 1.0 / TICKS_PER_SECOND)
            if self.ra < 30:
                self.vs = flare_vs
            else:
                seconds_to_go = max(1.0, (touchdown_along - along) / (self.gs * KNOT))
                self.vs = -self.ra / seconds_to_go * 60.0
            wanted = runway.heading - max(-20.0, min(20.0, cross * 0.05))
            error = (wanted - self.heading + 540.0) % 360.0 - 180.0
            self.heading = (self.heading + max(-1.0, min(1.0, error))) % 360.0
            self.tick()
        self.on_ground = True
        self.rows[-1] = self.rows[-1][:5] + (True,) + self.rows[-1][6:]


def taxi_onto(a, runway):
    """From the holding point beside the start of `runway` (400 ft down it, 330 ft to its left,
    nose towards it), parked for a while, then onto the runway: lined up and stopped, flaps up."""
    a.put(runway, 400, -330, runway.heading + 90)
    a.fly(10, gs=0)                        # parked
    a.fly(5, gs=18)                        # taxi towards the runway: "Approaching"
    a.fly(2, gs=18)
    a.fly(4, gs=8)                         # slow down for the turn
    a.fly(10, gs=8, turn=-90)              # turn onto the runway
    a.fly(5, gs=0)                         # lined up and stopped: "On Runway", "Flaps"
    a.fly(10, gs=0)


def roll_out_and_turn_off(a, seconds=20):
    """Brakes on the runway, turns off to the right and taxis clear: the landing report."""
    a.fly(0.4, vs=a.vs)                    # the touchdown rate, read by the report
    a.fly(seconds, gs=30, vs=0)
    a.fly(4, gs=20, turn=70)               # turn-off
    a.fly(10, gs=20)                       # off the runway
    a.fly(2, gs=0)


def new_flight_parked(r):
    """Taxi onto 26R at Munich; then a new flight is started at San Francisco, parked beside 28R,
    and taxis onto it."""
    a = Aircraft()
    taxi_onto(a, r["EDDM 262"])
    taxi_onto(a, r["KSFO 282"])
    return a, ("Taxi onto 26R at Munich (EDDM); a new flight parked at San Francisco (KSFO), "
               "taxiing onto 28R")


def new_flight_on_final(r):
    """A landing on 26R at Munich, stopped on the runway with its report not yet shown; then a
    new flight on a 5 NM final to 28R at San Francisco at 1600 ft, landing, with its report."""
    a = Aircraft()
    munich = r["EDDM 262"]
    a.put(munich, -38000, 0, munich.heading, gs=150, ra=2100, flaps=2)
    a.fly(1, gs=150)
    a.final(munich, touchdown_along=1200, gs=135)
    a.fly(0.4, vs=a.vs)
    a.fly(20, gs=10, vs=0)                 # stopped on the runway, the report still due
    a.fly(10, gs=0)
    sfo = r["KSFO 282"]
    a.put(sfo, -5 * 6076.12, 0, sfo.heading, gs=140, ra=1600, flaps=2)
    a.final(sfo, touchdown_along=1300, gs=130)
    roll_out_and_turn_off(a, seconds=30)
    return a, ("A landing on 26R at Munich (EDDM) left on the runway; a new flight on a 5 NM "
               "final to 28R at San Francisco (KSFO) from 1600 ft, landing")


def start_on_final(r):
    """The program started with the aircraft on a 3 NM final to 08L at Honolulu at 1050 ft,
    landing."""
    a = Aircraft()
    honolulu = r["PHNL 81"]
    a.put(honolulu, -3 * 6076.12, 0, honolulu.heading, gs=140, ra=1050, flaps=2)
    a.final(honolulu, touchdown_along=1200, gs=130)
    roll_out_and_turn_off(a, seconds=35)
    return a, "Started on a 3 NM final to 08L at Honolulu (PHNL) at 1050 ft, landing"


def slew_across_airport(r):
    """Taxiing towards 26R at Munich, then slewed 3.2 NM across the airport to the holding point
    of 08R, and onto it: one flight, nothing reloaded."""
    a = Aircraft()
    munich = r["EDDM 262"]
    a.put(munich, 400, -330, munich.heading + 90)
    a.fly(5, gs=0)
    a.fly(8, gs=18)                        # first movement, "Approaching" 26R
    a.fly(4, gs=0)
    taxi_onto(a, r["EDDM 82"])             # slewed to 08R
    return a, "Taxiing at Munich (EDDM) by 26R, slewed across the airport to 08R, onto it"


FLIGHTS = {
    "world_new_flight_parked": new_flight_parked,
    "world_new_flight_on_final": new_flight_on_final,
    "world_start_on_final": start_on_final,
    "world_slew_across_airport": slew_across_airport,
}


def sampled(rows):
    """The ticks the program samples: every fifth, and every tick from 800 ft down to the first
    tick on the ground (the final approach); the first and the last row."""
    kept = []
    for tick, row in enumerate(rows, start=1):
        ra, on_ground = row[4], row[5]
        final = not on_ground and ra < 800
        touchdown = on_ground and tick > 1 and not rows[tick - 2][5]
        if tick in (1, len(rows)) or tick % 5 == 0 or final or touchdown:
            kept.append(tick)
    return kept


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit("usage: make_world_flights.py WORLD_R4_CSV (see --help)")
    runways = read_runways(sys.argv[1], ["EDDM 262", "EDDM 82", "KSFO 282", "PHNL 81"])
    for folder, make in FLIGHTS.items():
        a, title = make(runways)
        with open(HERE / folder / "flight.csv", "w", encoding="utf-8", newline="\n") as out:
            out.write(f"# {title}. Made by tests/scenarios/make_world_flights.py.\n")
            out.write("tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n")
            for tick in sampled(a.rows):
                lat, lon, heading, gs, ra, ground, flaps, vs = a.rows[tick - 1]
                out.write(f"{tick},{lat:.7f},{lon:.7f},{heading:.1f},{gs:.1f},{ra:.0f},"
                          f"{1 if ground else 0},{flaps},{vs:.0f}\n")
        print(f"{folder}/flight.csv: {len(a.rows)} ticks", file=sys.stderr)


main()
