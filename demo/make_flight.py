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

    def fly_until(self, reached, gs, vs=0.0, seconds_to_gs=5.0):
        """Flies straight on, changing speed towards `gs` by at most (gs - start) /
        `seconds_to_gs` a second and holding the vertical speed `vs`, until
        `reached(along, cross)` holds."""
        step = (gs - self.gs) / (seconds_to_gs * TICKS_PER_SECOND)
        self.vs = vs
        while not reached(*self.runway_frame()):
            self.gs = min(gs, self.gs + step) if step >= 0 else max(gs, self.gs + step)
            self.tick()

    def final(self, touchdown_along, slow_down_at, gs, flaps, slowing=1.0, turn_rate=5.0,
              intercept_gain=0.05, flare_at=30, flare_vs=-480.0):
        """Steers onto the extended centre line of 26R (the heading follows the cross-track, at
        most `turn_rate` degrees a second, towards an intercept of up to 30 degrees,
        `intercept_gain` degrees a foot) and down a straight glide to touch down at
        `touchdown_along` feet past the threshold; below `flare_at` feet the aircraft flares
        at `flare_vs`. Below `slow_down_at` feet the speed drops towards `gs` by `slowing`
        knots a tick and the flaps go to `flaps`."""
        step_turn = turn_rate / TICKS_PER_SECOND
        while self.ra > 0:
            along, cross = self.runway_frame()
            if self.ra < slow_down_at:
                self.gs = max(gs, self.gs - slowing)
                self.flaps = flaps
            if self.ra < flare_at:
                self.vs = flare_vs
            else:
                seconds_to_go = max(1.0, (touchdown_along - along) / (self.gs * KNOT))
                self.vs = -self.ra / seconds_to_go * 60.0
            wanted = RUNWAY_HEADING - max(-30.0, min(30.0, cross * intercept_gain))
            error = (wanted - self.heading + 540.0) % 360.0 - 180.0
            self.heading = (self.heading + max(-step_turn, min(step_turn, error))) % 360.0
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
    """A right-hand circuit flown as an airliner flies it, in six minutes of real time: taxi at
    18 kt, take-off at 145 kt, climbs of 1000 to 2500 fpm, standard-rate turns (3 degrees a
    second), a downwind at 2300 ft and 210 kt, a final joined at about 800 ft 2 NM out on a
    3-degree path. The lessons: the take-off flaps forgotten until the callout, and a final
    flown too fast, still too fast at 450 ft, ending in a float far down the runway."""
    h = math.radians(RUNWAY_HEADING)
    # Parked at the holding point south of 26R near its threshold, nose towards the runway.
    along, left = 400.0, 330.0
    east = along * math.sin(h) + left * math.sin(h - math.pi / 2)
    north = along * math.cos(h) + left * math.cos(h - math.pi / 2)
    a = Aircraft(east, north, RUNWAY_HEADING + 90.0)
    a.fly(1, gs=0, flaps=0)                       # engines running, parked, flaps up
    a.fly(5, gs=18)                               # taxi towards the runway: "Approaching"
    a.fly(2, gs=18)
    a.fly(4, gs=8)                                # slow down for the turn
    a.fly(10, gs=8, turn=-90)                     # turn onto 26R
    note(a, "lined up")
    a.fly(5, gs=0)                                # lined up and stopped: "On Runway", "Flaps"
    a.fly(2, gs=0, flaps=4096)                    # flaps set for take-off after the callout
    a.fly(33, gs=145)                             # take-off roll
    a.fly(2, gs=150, vs=1200, on_ground=False)    # rotation and lift-off
    a.fly(9, gs=160, vs=2500)                     # initial climb
    note(a, "crosswind turn")
    a.fly(30, gs=175, turn=90, vs=2500, flaps=0)  # climbing turn to crosswind, flaps up
    a.fly_until(lambda along, cross: cross > CROSSWIND_END, gs=185, vs=2000)  # crosswind
    a.fly(30, gs=200, turn=90, vs=1000)           # climbing turn to downwind
    note(a, "downwind")
    a.fly_until(lambda along, cross: along < DOWNWIND_END, gs=210)  # level, above 2000 ft
    a.fly(30, gs=195, turn=90, vs=-2000, flaps=4096)  # descending turn to base
    note(a, "base")
    a.fly_until(lambda along, cross: cross < BASE_END, gs=185, vs=-1500)  # runways reloaded
    a.fly(30, gs=180, turn=90, vs=-900, flaps=16383)  # turn to final, landing flaps
    note(a, "final begins")
    # 180 kt where 165 is the most: "Too Fast", and "Unstable" when it still holds at 450 ft.
    # The speed comes back only below 300 ft; the flare is long.
    a.final(touchdown_along=1200, slow_down_at=300, gs=150, flaps=16383, slowing=0.25,
            turn_rate=3.0, intercept_gain=0.01, flare_at=30, flare_vs=-130.0)
    note(a, "touchdown")
    a.fly(0.4, vs=-130, on_ground=True)           # the touchdown rate, read by the report
    a.fly(14, gs=100)                             # roll-out, braking
    a.fly(16, gs=45)                              # rolling on to the far exit: the remaining
    note(a, "turn-off")
    a.fly(5, gs=30, turn=30)                      # right onto the high-speed exit
    a.fly(11, gs=25)                              # off the runway: the landing report
    a.fly(1, gs=0)
    note(a, "end")
    return a, "The demo flight: a right-hand circuit at Munich (EDDM) from runway 26R and back"


# Where the circuit's legs end, in feet of the runway frame (along 26R from its threshold,
# right of it): the turns between them take the rest.
CROSSWIND_END = 6700
DOWNWIND_END = -12400
BASE_END = 6000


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
