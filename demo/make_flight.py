#!/usr/bin/env python3
"""Writes the demo flight, a circuit at Munich (EDDM) from runway 26R (demo/eddm-circuit.csv), or
with --short the landing alone (tests/linux/data/eddm-landing.csv), to standard output.

The flight is flown by a few simple manoeuvres, one row per tick (200 ms). Positions are worked
out in feet east and north of the 26R threshold and turned into degrees with the program's own
feet-per-degree. Run it again after changing a manoeuvre; check the result with tarvik-replay.
"""
import math
import sys

FEET_PER_DEGREE = 364566.93
THRESHOLD_26R = (48.36690139770508, 11.821200370788574)  # from demo/r4.csv
RUNWAY_HEADING = 263.4
TICKS_PER_SECOND = 5
KNOT = 6076.12 / 3600.0  # feet per second


class Aircraft:
    def __init__(self, east, north, heading):
        self.east, self.north, self.heading = east, north, heading
        self.gs, self.ra, self.vs, self.flaps, self.on_ground = 0.0, 0.0, 0.0, 0, True
        self.rows = []

    def runway_frame(self):
        """Along-track and signed cross-track (right of the runway heading positive) in feet."""
        h = math.radians(RUNWAY_HEADING)
        along = self.east * math.sin(h) + self.north * math.cos(h)
        cross = self.east * math.cos(h) - self.north * math.sin(h)
        return along, cross

    def tick(self):
        step = 1.0 / TICKS_PER_SECOND
        h = math.radians(self.heading)
        self.east += self.gs * KNOT * step * math.sin(h)
        self.north += self.gs * KNOT * step * math.cos(h)
        self.ra = max(0.0, self.ra + self.vs / 60.0 * step)
        lat = THRESHOLD_26R[0] + self.north / FEET_PER_DEGREE
        lon = THRESHOLD_26R[1] + self.east / (FEET_PER_DEGREE * math.cos(math.radians(lat)))
        self.rows.append((lat, lon, self.heading % 360.0, self.gs, self.ra, self.on_ground,
                          self.flaps, self.vs))

    def fly(self, seconds, gs=None, turn=0.0, vs=None, flaps=None, on_ground=None):
        """Flies `seconds`, changing speed linearly to `gs`, turning by `turn` degrees evenly
        and holding the vertical speed `vs` (feet per minute)."""
        ticks = round(seconds * TICKS_PER_SECOND)
        start_gs = self.gs
        if flaps is not None:
            self.flaps = flaps
        if on_ground is not None:
            self.on_ground = on_ground
        self.vs = 0.0 if vs is None else vs
        for i in range(1, ticks + 1):
            if gs is not None:
                self.gs = start_gs + (gs - start_gs) * i / ticks
            self.heading = (self.heading + turn / ticks) % 360.0
            self.tick()

    def final(self, touchdown_along, slow_down_at, gs, flaps):
        """Steers onto the extended centre line of 26R (the heading follows the cross-track) and
        down a straight glide to touch down at `touchdown_along` feet past the threshold. Below
        `slow_down_at` feet the speed drops towards `gs` and the flaps go to `flaps`."""
        while self.ra > 0:
            along, cross = self.runway_frame()
            if self.ra < slow_down_at:
                self.gs = max(gs, self.gs - 1.0)
                self.flaps = flaps
            if self.ra < 30:
                self.vs = -480.0  # the flare
            else:
                seconds_to_go = max(1.0, (touchdown_along - along) / (self.gs * KNOT))
                self.vs = -self.ra / seconds_to_go * 60.0
            wanted = RUNWAY_HEADING - max(-30.0, min(30.0, cross * 0.05))
            error = (wanted - self.heading + 540.0) % 360.0 - 180.0
            self.heading = (self.heading + max(-1.0, min(1.0, error))) % 360.0
            self.tick()


def note(a, what):
    along, cross = a.runway_frame()
    print(f"{what}: tick {len(a.rows)} along {along:.0f} cross {cross:.0f} ra {a.ra:.0f} "
          f"gs {a.gs:.0f} heading {a.heading:.1f}", file=sys.stderr)


def short_landing():
    """A compact straight-in landing on 26R from 2100 ft, for the end-to-end tests: loaded
    runways, a steep and fast final with the flaps up, touchdown, hard braking, turn-off, report."""
    h = math.radians(RUNWAY_HEADING)
    along = -4000.0
    a = Aircraft(along * math.sin(h), along * math.cos(h), RUNWAY_HEADING)
    a.on_ground, a.ra, a.gs = False, 2100.0, 170.0
    a.fly(1.2, gs=170)                            # above 2000 ft: airborne
    a.fly(4.8, gs=170, vs=-16000)                 # a dive below 1200 ft: runways reloaded
    note(a, "final begins")
    a.final(touchdown_along=1200, slow_down_at=300, gs=130, flaps=2)
    note(a, "touchdown")
    a.fly(0.4, vs=-300, on_ground=True)
    a.fly(6, gs=35)                               # hard braking
    a.fly(4, gs=25, turn=70)                      # turn-off
    a.fly(6, gs=25)                               # off the runway: the landing report
    a.fly(3, gs=10)
    note(a, "end")
    return a, "A straight-in landing on runway 26R at Munich (EDDM), for the end-to-end tests"


def circuit():
    """About three minutes at real time: each phase lasts just long enough for the program's
    samples (every second on the ground and on the approach, every 5 s above 2000 ft, every tick
    on final)."""
    h = math.radians(RUNWAY_HEADING)
    # Parked south of the runway, 700 ft down it from the threshold, nose towards it.
    along, left = 700.0, 400.0
    east = along * math.sin(h) + left * math.sin(h - math.pi / 2)
    north = along * math.cos(h) + left * math.cos(h - math.pi / 2)
    a = Aircraft(east, north, RUNWAY_HEADING + 90.0)
    a.fly(1, gs=0, flaps=0)                       # engines running, parked
    a.fly(2, gs=25)                               # taxi towards the runway: "Approaching"
    a.fly(4, gs=25)
    a.fly(5, gs=6, turn=-90)                      # slow down, turn onto 26R
    note(a, "lined up")
    a.fly(5, gs=3)                                # lined up: "On Runway", then "Flaps"
    a.fly(2, gs=3, flaps=1)                       # flaps set for take-off
    a.fly(12, gs=140)                             # take-off roll
    a.fly(3, gs=155, vs=3000, on_ground=False)    # lift-off
    a.fly(16, gs=180, turn=180, vs=7500, flaps=0)  # climbing turn to downwind, above 2000 ft
    note(a, "downwind")
    a.fly(4, gs=250)                              # downwind, level
    a.fly(20, gs=240, vs=-3500)                   # downwind, descending below 1200 ft
    a.fly(14, gs=172, turn=180, vs=-2000)         # base turn onto final
    note(a, "final begins")
    # Final: lined up below 750 ft (and below the too-high line) too fast and with the flaps up,
    # both put right by 450 ft. The glide stays shallow enough to be below that line at 450 ft.
    a.final(touchdown_along=2200, slow_down_at=510, gs=140, flaps=2)
    note(a, "touchdown")
    a.fly(0.4, vs=-480, on_ground=True)           # the touchdown rate, read by the report
    a.fly(25, gs=125)                             # roll-out
    a.fly(10, gs=38)                              # braking: the runway remaining counted down
    note(a, "turn-off")
    a.fly(4, gs=25, turn=70)                      # high-speed exit to the right
    a.fly(5, gs=25)                               # off the runway: the landing report
    a.fly(3, gs=15)
    note(a, "end")
    return a, "The demo flight: a circuit at Munich (EDDM) from runway 26R and back"


def steady_between_samples(rows):
    """The ticks to keep so that a program whose ticks run one tick early or late still samples
    the same rows: outside the final approach (sampled every tick) a row is written only on ticks
    3, 8, 13, ... and holds over the samples on ticks 5, 10, 15, ..."""
    kept = []
    final_from = None
    for tick, row in enumerate(rows, start=1):
        ra, on_ground, vs = row[4], row[5], row[7]
        if final_from is None and tick % 5 == 3 and ra < 750:
            final_from = tick + 4  # chosen at the sample two ticks on; every tick after that
        # The final runs to the touchdown rows, whose vertical speed the landing report reads.
        in_final = final_from is not None and tick >= final_from and (not on_ground or vs != 0)
        if tick in (1, len(rows)) or tick % 5 == 3 or in_final:
            kept.append(tick)
    return kept


def main():
    short = sys.argv[1:] == ["--short"]
    a, title = short_landing() if short else circuit()
    ticks = steady_between_samples(a.rows) if short else range(1, len(a.rows) + 1)
    out = sys.stdout
    out.write(f"# {title}. Made by demo/make_flight.py.\n")
    out.write("tick,lat,lon,heading,gs,ra,on_ground,flaps,vs\n")
    for tick in ticks:
        lat, lon, heading, gs, ra, ground, flaps, vs = a.rows[tick - 1]
        out.write(f"{tick},{lat:.7f},{lon:.7f},{heading:.1f},{gs:.1f},{ra:.0f},"
                  f"{1 if ground else 0},{flaps},{vs:.0f}\n")


main()
