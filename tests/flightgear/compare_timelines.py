#!/usr/bin/env python3
"""Compares what tarvik-fg heard live with what tarvik-replay says for tarvik's recording.

  compare_timelines.py BRIDGE-LOG REPLAY-OUTPUT [--tolerance TICKS] [--clock RECORDING CONVERTED]

BRIDGE-LOG: tarvik-fg's or tarvik-fg.exe's standard output ("[MM:SS.S] callout ID NAME",
"[MM:SS.S] message TEXT", line ends LF or CR LF; status lines are skipped). REPLAY-OUTPUT:
tarvik-replay's output ("TICK callout ID NAME", "TICK message TEXT"). The two must hold the
same callouts and messages in the same order, and each live event must fall within TICKS ticks
(default 2, a tick is 0.2 s) of its replay tick, once the bridge's clock is set against tarvik's:
by the median difference over all events, so neither the start-up of the programs nor one late
event moves the others. Prints both timelines side by side; exit status 0 when they agree, 1
when not, 2 on unreadable input.

A replay tick counts 0.2 s unless --clock puts the ticks on FlightGear's clock: RECORDING is
the recording that was replayed, CONVERTED the capture of FlightGear's stream made during the
flight, through `tarvik-fg --convert` (its row N holds the capture's N-th 200 ms). A tick whose
sample has a raw position that the capture holds once is put at that row's time; any other tick
0.2 s apiece from the nearest such tick. A program that lost ticks on a busy machine (its 200 ms
timer does not make up a tick that came late) is then still compared tick for tick.
"""

import re
import statistics
import sys

TICK = 0.2


def read_bridge(path):
    events = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"\[(\d+):(\d+(?:\.\d+)?)\] (callout|message) (.*)$", line.rstrip("\r\n"))
            if m:
                seconds = int(m.group(1)) * 60 + float(m.group(2))
                events.append((seconds, m.group(3), m.group(4)))
    return events


def read_replay(path):
    events = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"(\d+) (callout|message) (.*)$", line.rstrip("\n"))
            if m:
                events.append((int(m.group(1)), m.group(2), m.group(3)))
    return events


def rows(path):
    """(tick, raw latitude, raw longitude) of each row of a flight file."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) == 12 and fields[0].isdigit():
                found.append((int(fields[0]), fields[9], fields[10]))
    return found


def capture_clock(recording, converted):
    """A function from the recording's ticks to seconds of the capture's clock."""
    positions = {}
    for tick, lat, lon in rows(converted):
        positions.setdefault((lat, lon), []).append(tick)
    known = sorted({tick: positions[(lat, lon)][0] * TICK for tick, lat, lon in rows(recording)
                    if len(positions.get((lat, lon), [])) == 1}.items())
    if not known:
        raise OSError(f"no sample of {recording} has a position that {converted} holds once")

    def seconds(tick):
        nearest, at = min(known, key=lambda k: abs(k[0] - tick))
        return at + (tick - nearest) * TICK
    return seconds


def main():
    args = sys.argv[1:]
    tolerance = 2
    clock = None
    if "--tolerance" in args:
        i = args.index("--tolerance")
        tolerance = int(args[i + 1])
        del args[i:i + 2]
    if "--clock" in args:
        i = args.index("--clock")
        clock = args[i + 1:i + 3]
        del args[i:i + 3]
    if len(args) != 2 or args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if args[:1] in (["-h"], ["--help"]) else 2
    try:
        live, replay = read_bridge(args[0]), read_replay(args[1])
        seconds = capture_clock(*clock) if clock else lambda tick: tick * TICK
    except OSError as e:
        print(f"compare_timelines: {e}", file=sys.stderr)
        return 2
    pairs = list(zip(live, replay))
    offset = statistics.median(t - seconds(tick) for (t, _, _), (tick, _, _) in pairs) if pairs else 0
    ok = len(live) == len(replay) and len(live) > 0
    print(f"{'replay tick':>11}  {'live tick':>9}  {'diff':>4}  event")
    for i in range(max(len(live), len(replay))):
        l = live[i] if i < len(live) else None
        r = replay[i] if i < len(replay) else None
        mark = ""
        if l and r:
            diff = (l[0] - offset - seconds(r[0])) / TICK
            live_tick = r[0] + diff
            same = (l[1], l[2]) == (r[1], r[2])
            if not same or abs(diff) > tolerance + 0.25:  # the bridge prints tenths of seconds
                ok, mark = False, "  <-- differs"
            text = f"{r[1]} {r[2]}" if same else f"replay: {r[1]} {r[2]} | live: {l[1]} {l[2]}"
            print(f"{r[0]:>11}  {live_tick:>9.1f}  {diff:>+4.1f}  {text}{mark}")
        elif r:
            ok = False
            print(f"{r[0]:>11}  {'-':>9}  {'':>4}  {r[1]} {r[2]}  <-- not heard live")
        else:
            ok = False
            print(f"{'-':>11}  {(l[0] - offset) / TICK:>9.1f}  {'':>4}  {l[1]} {l[2]}  "
                  f"<-- not in the replay")
    print(f"live clock set against the replay's by {offset:.2f} s; {len(live)} live events, "
          f"{len(replay)} in the replay: {'the same' if ok else 'DIFFERENT'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
