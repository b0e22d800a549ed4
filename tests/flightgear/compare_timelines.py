#!/usr/bin/env python3
"""Compares what tarvik-fg heard live with what tarvik-replay says for tarvik's recording.

  compare_timelines.py BRIDGE-LOG REPLAY-OUTPUT [--tolerance TICKS]

BRIDGE-LOG: tarvik-fg's or tarvik-fg.exe's standard output ("[MM:SS.S] callout ID NAME",
"[MM:SS.S] message TEXT", line ends LF or CR LF; status lines are skipped). REPLAY-OUTPUT:
tarvik-replay's output ("TICK callout ID NAME", "TICK message TEXT"). The two must hold the
same callouts and messages in the same order, and each live event must fall within TICKS ticks
(default 2, a tick is 0.2 s) of its replay tick, once the bridge's clock is set against tarvik's:
by the median difference over all events, so neither the start-up of the programs nor one late
event moves the others. Prints both timelines side by side; exit status 0 when they agree, 1
when not, 2 on unreadable input.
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


def main():
    args = sys.argv[1:]
    tolerance = 2
    if "--tolerance" in args:
        i = args.index("--tolerance")
        tolerance = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2 or args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if args[:1] in (["-h"], ["--help"]) else 2
    try:
        live, replay = read_bridge(args[0]), read_replay(args[1])
    except OSError as e:
        print(f"compare_timelines: {e}", file=sys.stderr)
        return 2
    pairs = list(zip(live, replay))
    offset = statistics.median(t - tick * TICK for (t, _, _), (tick, _, _) in pairs) if pairs else 0
    ok = len(live) == len(replay) and len(live) > 0
    print(f"{'replay tick':>11}  {'live tick':>9}  {'diff':>4}  event")
    for i in range(max(len(live), len(replay))):
        l = live[i] if i < len(live) else None
        r = replay[i] if i < len(replay) else None
        mark = ""
        if l and r:
            live_tick = (l[0] - offset) / TICK
            diff = live_tick - r[0]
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
