#!/usr/bin/python3
"""Records a sound server's output and finds the callouts in it.

    callouts_heard.py record SOURCE RATE OUT
        Records SOURCE (a PulseAudio source, e.g. a null sink's monitor) with parec, mono 16-bit
        at RATE, into the raw file OUT until stopped (SIGTERM or SIGINT). Writes OUT.time: the
        system time of the recording's first sample, in seconds since 1970-01-01 UTC.

    callouts_heard.py check LOG SOUNDS OUT [--max-latency MS] [--report FILE] [--gain G]
        Finds in the recording OUT (with OUT.time) the callouts that the stand-in's LOG
        (tarvik-winsim --clock) received, each by correlation with its .wav file in SOUNDS, and
        checks that they were heard in the order requested, each starting between 50 ms before
        and MS (default 1000) after its request, whole, or cut off where the next one starts
        (never mixed with it, never queued behind it), and nothing else; with --gain, each at G
        times the level of its file (within 2 per cent: a volume applied to the samples). Prints
        one line per callout; exits 1 when one of them fails.

    callouts_heard.py selftest SOUNDS
        The check against made-up recordings of "Unstable.wav" and "Too High.wav" in SOUNDS:
        right, mixed, queued, unheard, played twice, with a dropout, at half the level with and
        without --gain 0.5.

    callouts_heard.py summary RUN...
        The median and the worst latency over the runs of tests/wine/sound.sh whose artifact
        folders are given: from the request, and, with Wine's trace (TARVIK_SOUND_TRACE=1), from
        the tick's decision, with how long the PlaySoundW calls and the monitor's ticks took
        (all ticks, and those that asked for a callout; with and without the waits for the
        simulator side).

The request is logged by the stand-in after the player was asked to play the sound, in the same
tick; the latency is from that request to the sound's first sample in the recording.
"""

import os
import signal
import subprocess
import sys
import time
import wave

import numpy as np

# Recording: how long parec may hold samples before handing them over.
PAREC_LATENCY_MS = 10
# A callout is found where the normalised correlation with its sound is at least this.
MIN_CORRELATION = 0.98
# What is left of a callout's samples once its sound is taken out, relative to the sound: a
# lossless path leaves rounding alone; another sound mixed in leaves that sound's energy.
MAX_RESIDUAL = 0.01
# The recording outside the callouts: nothing above this (full scale 1).
MAX_SILENCE = 0.01
# Digital silence at least this long is no part of a sound.
SILENCE_RUN_MS = 5
# A callout is looked for by this many milliseconds of it from LOST_HEAD_MS into it or, where
# dropouts broke those, from each further LOST_HEAD_MS until MATCH_UNTIL_MS.
MATCH_MS = 60
LOST_HEAD_MS = 20
MATCH_UNTIL_MS = 300
# A callout requested this long before the one before it ends must cut it off.
QUEUE_MARGIN_S = 0.05
# A dropout longer than this ends what belongs to one sound.
MAX_DROPOUT_MS = 200
# The sound may start this much before the stand-in logs the request: the player is asked first.
EARLIEST_S = 0.05
# How far the level heard may be from the one asked for with --gain, relative to it.
GAIN_TOLERANCE = 0.02


def fail(text):
    print(f"callouts_heard.py: {text}", file=sys.stderr)
    sys.exit(2)


def record(source, rate, out):
    """Records until SIGTERM or SIGINT; the start time from the earliest-arriving block."""
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    parec = subprocess.Popen(
        ["parec", "-d", source, "--raw", "--format=s16le", "--channels=1", f"--rate={rate}",
         f"--latency-msec={PAREC_LATENCY_MS}"], stdout=subprocess.PIPE, bufsize=0)
    # A block read at system time t ends at sample n: sample 0 left the server no later than
    # t - n / rate. The smallest bound over all blocks is the one least delayed by scheduling.
    start = None
    samples = 0
    with open(out, "wb") as file:
        while not stop:
            try:
                block = os.read(parec.stdout.fileno(), 65536)
            except InterruptedError:
                continue
            now = time.time()
            if not block:
                break
            file.write(block)
            samples += len(block) // 2
            bound = now - samples / rate
            start = bound if start is None else min(start, bound)
    parec.terminate()
    parec.wait()
    if start is None:
        fail(f"parec recorded nothing from {source}")
    with open(out + ".time", "w") as file:
        file.write(f"{start:.6f}\n")


def read_wav(path):
    try:
        with wave.open(path) as file:
            if file.getnchannels() != 1 or file.getsampwidth() != 2:
                fail(f"{path}: not 16-bit mono")
            frames = file.readframes(file.getnframes())
            rate = file.getframerate()
    except (OSError, EOFError, wave.Error) as error:
        fail(f"{path}: cannot read the sound: {error}")
    return rate, np.frombuffer(frames, dtype="<i2").astype(np.float64) / 32768


def read_log(path):
    """The callouts requested: (system time, flight tick, name), in order."""
    callouts = []
    if not os.path.exists(path):
        fail(f"{path}: no such stand-in log")
    with open(path) as file:
        for number, line in enumerate(file, 1):
            fields = line.split(" ", 4)
            if len(fields) >= 5 and fields[2] == "callout":
                try:
                    callouts.append((float(fields[0]), int(fields[1]), fields[4].rstrip("\n")))
                except ValueError:
                    fail(f"{path}:{number}: not a stand-in log line: {line.strip()}")
    return callouts


def best_match(signal_, sound, first, last):
    """The start in [first, last] where signal_ looks most like sound, and how much."""
    first = max(first, 0)
    last = min(last, len(signal_) - len(sound))
    if last < first:
        return None, 0.0
    window = signal_[first:last + len(sound)]
    size = 1 << int(np.ceil(np.log2(len(window) + len(sound))))
    products = np.fft.irfft(np.fft.rfft(window, size) * np.conj(np.fft.rfft(sound, size)), size)
    products = products[:last - first + 1]
    energy = np.concatenate(([0.0], np.cumsum(window * window)))
    norms = np.sqrt(np.maximum(energy[len(sound):] - energy[:-len(sound)], 1e-12))
    scores = products / (norms[:len(products)] * np.linalg.norm(sound))
    best = int(np.argmax(scores))
    return first + best, float(scores[best])


def sound_runs(recording, first, last, rate):
    """The runs of sound in recording[first:last], split where it holds digital silence.

    Silence between the callouts and the gaps of a dropout (the player late with its next block:
    the server plays zeros meanwhile) are runs of exact zeros; the sounds hold none that long."""
    part = recording[first:last]
    zero = np.concatenate(([True], part == 0, [True]))
    edges = np.flatnonzero(zero[1:] != zero[:-1])  # sound starts, sound ends, alternating
    runs = []
    for begin, end in zip(edges[::2], edges[1::2]):
        if runs and begin - runs[-1][1] < rate * SILENCE_RUN_MS // 1000:
            runs[-1] = (runs[-1][0], end)
        else:
            runs.append((begin, end))
    return [(first + begin, first + end) for begin, end in runs]


def find_onset(recording, sound, first, last, rate):
    """Where sound starts in recording[first:last]: its first sample heard.

    Found by some of its samples after the first LOST_HEAD_MS (Wine may lose a few of a sound's
    first milliseconds, and a dropout may lose some more); from there back to the first of them
    heard, a short burst before a dropout included."""
    runs = sound_runs(recording, first, last + len(sound), rate)
    if not runs:
        return None, 0.0
    # Matched without the silence: a dropout does not hide the samples.
    where = np.concatenate([np.arange(begin, end) for begin, end in runs])
    length = min(len(sound), rate * MATCH_MS // 1000)
    best = 0.0
    for skip_ms in range(LOST_HEAD_MS, MATCH_UNTIL_MS, LOST_HEAD_MS):
        skip = min(rate * skip_ms // 1000, len(sound) - length)
        found, score = best_match(recording[where], sound[skip:skip + length], 0,
                                  int(np.searchsorted(where, last)))
        best = max(best, score)
        if found is not None and score >= MIN_CORRELATION:
            break
    else:
        return None, best
    anchor = where[found]
    index = max(i for i, (begin, _) in enumerate(runs) if begin <= anchor)
    missing = skip - (anchor - runs[index][0])
    onset = anchor - skip if missing <= 0 else runs[index][0]
    while missing > 0 and index > 0:
        begin, end = runs[index - 1]
        piece = recording[begin:end]
        head = sound[:missing + rate // 1000]
        if len(piece) > len(head) or runs[index][0] - end > rate * MAX_DROPOUT_MS // 1000:
            break
        fits = max(np.dot(piece, head[offset:offset + len(piece)]) / max(
            np.linalg.norm(piece) * np.linalg.norm(head[offset:offset + len(piece)]), 1e-12)
            for offset in range(len(head) - len(piece) + 1))
        if fits < MIN_CORRELATION:
            break
        onset = begin
        missing -= len(piece)
        index -= 1
    return onset, score


def align(recording, sound, runs, rate):
    """Lines the runs up with sound in order, each where it fits best no earlier than where the
    run before it ended (a player may lose a few samples, never repeat them). Returns the pairs
    (recorded, expected), the samples lost, and how far into the sound the last run got."""
    pairs = []
    reached = 0
    lost = 0
    for begin, end in runs:
        if reached >= len(sound):
            pairs.append((recording[begin:end], np.zeros(end - begin)))  # other sound
            continue
        piece = recording[begin:end]
        best, best_score = reached, -2.0
        for offset in range(reached, min(reached + rate * LOST_HEAD_MS // 1000 + 1, len(sound))):
            length = min(len(piece), len(sound) - offset)
            heard, expected = piece[:length], sound[offset:offset + length]
            score = np.dot(heard, expected) / max(
                np.linalg.norm(heard) * np.linalg.norm(expected), 1e-12)
            if score > best_score:
                best, best_score = offset, score
        length = min(len(piece), len(sound) - best)
        pairs.append((piece[:length], sound[best:best + length]))
        if length < len(piece):
            pairs.append((piece[length:], np.zeros(len(piece) - length)))  # other sound
        lost += best - reached
        reached = best + length
    return pairs, lost, reached


def read_sounds(sounds, names):
    """The sounds of the callouts named, by name, and their one rate."""
    rate = None
    wavs = {}
    for name in names:
        if name not in wavs:
            wav_rate, wavs[name] = read_wav(os.path.join(sounds, name + ".wav"))
            if rate is not None and wav_rate != rate:
                fail("the sound files have different rates")
            rate = wav_rate
    return wavs, rate


def check(log, sounds, out, max_latency, report, want_gain):
    try:
        recording = np.fromfile(out, dtype="<i2").astype(np.float64) / 32768
        with open(out + ".time") as file:
            start = float(file.read())
    except (OSError, ValueError) as error:
        fail(f"{out}: cannot read the recording or its start time: {error}")
    callouts = read_log(log)
    if not callouts:
        fail(f"{log}: no callout requested")
    wavs, rate = read_sounds(sounds, [name for _, _, name in callouts])
    if not np.any(recording):
        fail(f"{out}: nothing but silence recorded")
    lines, bad = analyse(recording, start, callouts, wavs, rate, max_latency, want_gain)
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if report:
        with open(report, "w") as file:
            file.write(text)
    return 1 if bad else 0


def analyse(recording, start, callouts, wavs, rate, max_latency, want_gain=None):
    """Checks the recording (its first sample at system time start) against the callouts
    requested, each at want_gain times its file's level when that is given; the lines of the
    report and whether any of them failed."""
    lines = []
    bad = False

    # Each callout near where its request says it should start.
    onsets = []
    for requested, tick, name in callouts:
        at = int(round((requested - start) * rate))
        onset, score = find_onset(recording, wavs[name], max(at - int(EARLIEST_S * rate), 0),
                                  at + int(max_latency / 1000 * rate), rate)
        if onset is None:
            lines.append(f"{name}: requested at tick {tick}, NOT HEARD within {max_latency:.0f} "
                         f"ms (best correlation {score:.2f})")
            bad = True
        else:
            onsets.append((onset, requested, tick, name))

    # Each one heard up to where the next one starts: whole, or cut off there.
    latencies = []
    for index, (onset, requested, tick, name) in enumerate(onsets):
        sound = wavs[name]
        following = onsets[index + 1][0] if index + 1 < len(onsets) else len(recording)
        if following <= onset:
            lines.append(f"{name}: heard after the callout requested after it")
            bad = True
            continue
        runs = sound_runs(recording, onset, following, rate)
        pairs, lost, reached = align(recording, sound, runs, rate)
        heard = np.concatenate([pair[0] for pair in pairs])
        expected = np.concatenate([pair[1] for pair in pairs])
        gain = float(np.dot(heard, expected) / max(np.dot(expected, expected), 1e-12))
        residual = float(np.sum((heard - gain * expected) ** 2) /
                         max(np.sum((gain * expected) ** 2), 1e-12))
        dropouts = sum(b - a for (_, a), (b, _) in zip(runs, runs[1:])) * 1000 / rate
        latency = (start + onset / rate - requested) * 1000
        latencies.append(latency)
        whole = reached >= len(sound) - rate * LOST_HEAD_MS // 1000
        ends = start + runs[-1][1] / rate if runs else requested
        problems = []
        if residual > MAX_RESIDUAL:
            problems.append("MIXED, DISTORTED OR FOLLOWED BY OTHER SOUND")
        if want_gain is not None and abs(gain - want_gain) > GAIN_TOLERANCE * want_gain:
            problems.append(f"NOT AT THE LEVEL ASKED FOR ({want_gain:.3f})")
        if not whole and index + 1 == len(onsets):
            problems.append("CUT SHORT WITHOUT A NEXT CALLOUT")
        if whole and index + 1 < len(onsets) and onsets[index + 1][1] < ends - QUEUE_MARGIN_S:
            problems.append("NOT CUT OFF BY THE NEXT CALLOUT REQUESTED MEANWHILE (QUEUED)")
        bad = bad or bool(problems)
        how = "whole" if whole else f"cut off after {reached * 1000 // rate} ms"
        lines.append(f"{name}: requested at tick {tick}, heard {latency:+.1f} ms after the "
                     f"request, {how} (of {len(sound) * 1000 // rate} ms), dropouts "
                     f"{dropouts:.0f} ms, lost {lost * 1000 / rate:.1f} ms, residual "
                     f"{residual:.5f}, gain {gain:.3f}: {', '.join(problems) or 'ok'}")
    if onsets and np.abs(recording[:onsets[0][0]]).max(initial=0) > MAX_SILENCE:
        lines.append("SOUND BEFORE THE FIRST CALLOUT")
        bad = True
    if latencies:
        lines.append(f"latency: median {np.median(latencies):.1f} ms, worst "
                     f"{max(latencies):.1f} ms over {len(latencies)} callouts")
    return lines, bad


def selftest(sounds):
    """The check itself against made-up recordings of two callouts, the second requested while
    the first still plays: what a right player, a mixing one, a queueing one, a silent one and
    one that plays a sound twice leave in the recording, and a right one with a dropout."""
    wavs, rate = read_sounds(sounds, ["Unstable", "Too High"])
    first, second = wavs["Unstable"], wavs["Too High"]
    requests = [(1.0, 58, "Unstable"), (1.4, 60, "Too High")]
    cut = int(1.45 * rate)

    def recording(*sounds_at):
        out = np.zeros(5 * rate)
        for sound, at in sounds_at:
            out[at:at + len(sound)] += sound
        return out

    right = recording((first[:cut - int(1.05 * rate)], int(1.05 * rate)), (second, cut))
    late = int(1.05 * rate) + len(first)
    gap = np.concatenate((first[:480], np.zeros(rate // 20), first[485:cut - int(1.05 * rate)]))
    # At volume 50, as the players scale the samples: halves rounded away from zero.
    half = np.trunc(right * 32768 * 0.5 + np.sign(right) * 0.5) / 32768
    cases = [
        ("right", right, True),
        ("mixed", recording((first, int(1.05 * rate)), (second, cut)), False),
        ("queued", recording((first, int(1.05 * rate)), (second, late)), False),
        ("second unheard", recording((first, int(1.05 * rate))), False),
        ("played twice", right + recording((second, 3 * rate)), False),
        ("dropout", recording((gap, int(1.05 * rate)), (second, cut + rate // 20 - 5)), True),
        ("half the level", half, True, 0.5),
        ("half the level, full asked for", half, False, 1.0),
        ("full level, half asked for", right, False, 0.5),
    ]
    failed = 0
    for name, made, passes, *gain in cases:
        _, bad = analyse(made, 0.0, requests, wavs, rate, 500, *gain)
        if bad == passes:
            print(f"self-test {name}: {'passed' if bad else 'failed'} the check, wrongly")
            failed += 1
    print(f"self-test: {len(cases) - failed} of {len(cases)} made-up recordings judged right")
    return 1 if failed else 0


def read_trace(path):
    """Wine's relay trace of a run (TARVIK_SOUND_TRACE=1): the monitor's ticks, that is the calls of
    the timer callback ("Call window proc ... msg=WM_TIMER" to its "Ret"), each as [start, end,
    the time spent in SendMessageTimeoutW (the waits for the simulator side), whether it asked for
    a callout], and the PlaySoundW calls of the callouts' files (SND_FILENAME; not the silence that
    opens the output) as (start, end, made inside a tick). Times in seconds. A PlaySoundW call made
    on a thread of its own is counted to the last tick that began before it: that tick's request
    woke the thread."""
    ticks, calls = [], []
    in_tick, waiting, playing = {}, {}, {}
    with open(path, errors="replace") as file:
        for line in file:
            fields = line.split(":", 2)
            if len(fields) < 3:
                continue
            try:
                time_ = float(fields[0])
            except ValueError:
                continue
            thread, text = fields[1], fields[2]
            if "window proc" in text and "msg=WM_TIMER" in text:
                if text.startswith("Call "):
                    in_tick[thread] = [time_, None, 0.0, False]
                elif text.startswith("Ret ") and thread in in_tick:
                    tick = in_tick.pop(thread)
                    tick[1] = time_
                    ticks.append(tick)
            elif "user32.SendMessageTimeoutW(" in text:
                if text.startswith("Call "):
                    waiting[thread] = time_
                elif thread in waiting and thread in in_tick:
                    in_tick[thread][2] += time_ - waiting.pop(thread)
            elif text.startswith("Call winmm.PlaySoundW("):
                flags = int(text.split("PlaySoundW(")[1].split(")")[0].split(",")[2], 16)
                if flags & 0x20000:
                    playing[thread] = time_
            elif text.startswith("Ret  winmm.PlaySoundW(") and thread in playing:
                start = playing.pop(thread)
                calls.append((start, time_, thread in in_tick))
                asking = in_tick.get(thread) or max(
                    (tick for tick in ticks + list(in_tick.values()) if tick[0] <= start),
                    key=lambda tick: tick[0], default=None)
                if asking is not None:
                    asking[3] = True
    return ticks, calls


def summary(runs):
    """Latency over the runs' reports (RUN/heard.txt); where the run has Wine's trace
    (RUN/playsound.trace), also how long each PlaySoundW call and each monitor tick took."""
    from_request, in_call, from_decision = [], [], []
    ticks = []
    for run in runs:
        if not os.path.exists(os.path.join(run, "heard.txt")):
            fail(f"{run}: no heard.txt (the run ended before its sound was checked)")
        with open(os.path.join(run, "heard.txt")) as file:
            latencies = [float(line.split(", heard ")[1].split(" ms")[0])
                         for line in file if " ms after the request" in line]
            file.seek(0)
            if "NOT HEARD" in file.read():
                fail(f"{run}: a callout was not heard; its latency is unknown")
        from_request += latencies
        trace = os.path.join(run, "playsound.trace")
        if not os.path.exists(trace):
            continue
        run_ticks, calls = read_trace(trace)
        if len(calls) != len(latencies):
            fail(f"{trace}: {len(calls)} PlaySoundW calls for {len(latencies)} callouts")
        if not run_ticks:
            fail(f"{trace}: no monitor tick traced")
        ticks += run_ticks
        in_call += [(end - start) * 1000 for start, end, _ in calls]
        # The stand-in logs the request when the tick goes on after the call: a call inside the
        # tick delays it by the call's time, a call on a thread of its own does not.
        from_decision += [latency + ((end - start) * 1000 if inside else 0.0)
                          for latency, (start, end, inside) in zip(latencies, calls)]
    if not from_request:
        fail("no callout heard in the reports")

    def figures(values):
        return (f"median {np.median(values):.1f} ms, worst {max(values):.1f} ms, best "
                f"{min(values):.1f} ms")

    print(f"{len(from_request)} callouts in {len(runs)} flights")
    print(f"from the request to the first sample heard: {figures(from_request)}")
    if from_decision:
        print(f"PlaySoundW, call to return:                {figures(in_call)}")
        print(f"from the tick's decision to the first sample heard: {figures(from_decision)}")
        asking = [tick for tick in ticks if tick[3]]
        for name, chosen in (("all monitor ticks", ticks), ("ticks that asked for a callout", asking)):
            print(f"{name} ({len(chosen)}): duration {figures([(t[1] - t[0]) * 1000 for t in chosen])}")
            print(f"    without the waits for the simulator side: "
                  f"{figures([(t[1] - t[0] - t[2]) * 1000 for t in chosen])}")
    return 0


def main(arguments):
    if not arguments or arguments[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    command, rest = arguments[0], arguments[1:]
    if command == "record" and len(rest) == 3:
        record(rest[0], int(rest[1]), rest[2])
        return 0
    if command == "check" and len(rest) >= 3:
        options = {"--max-latency": "1000", "--report": None, "--gain": None}
        for i in range(3, len(rest), 2):
            if rest[i] not in options or i + 1 >= len(rest):
                fail(f"unknown option or missing value: {rest[i]}")
            options[rest[i]] = rest[i + 1]
        return check(rest[0], rest[1], rest[2], float(options["--max-latency"]),
                     options["--report"],
                     None if options["--gain"] is None else float(options["--gain"]))
    if command == "selftest" and len(rest) == 1:
        return selftest(rest[0])
    if command == "summary" and rest:
        return summary(rest)
    fail("usage: see callouts_heard.py --help")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
