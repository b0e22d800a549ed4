#!/usr/bin/env python3
"""tarvik-fg as a real process beside a real tarvik, fed FlightGear's stream over UDP, with a
fake FlightGear telnet property server that records what is set on it.

  live_test.py flight --capture FILE [--start S] [--end E] [--speed N] ...
      the capture's datagrams from S to E seconds sent at the times they were received (or N
      times faster: a landing from 2000 ft takes minutes); the
      callouts the bridge hears must be those tarvik-replay says for the same excerpt (through
      tarvik-fg --convert), in the same order, each within 2 s of its time; the landing report
      must reach the telnet server as one "set /sim/messages/copilot" line.
  live_test.py robustness --capture FILE ...
      garbage datagrams (dropped and said, the link kept), a telnet server that drops the
      connection (made again), a pause, a silence (the window closed), the stream back (the
      window open again), a restart of FlightGear.
  live_test.py load --capture FILE [--start S] [--seconds N] [--max-wakeups W] ...
      the capture from S sent at the times it was received, with tarvik and the telnet server
      connected; over the N seconds (default 60) that follow both connections, the processor
      time of the bridge, of tarvik and, under Wine, of the prefix's wineserver, each as a
      percent of one core (printed, never checked). Under Wine also how often the bridge's loop
      woke (its "woke N times" line at the end) per datagram it received: with --max-wakeups,
      more than W fails (a count, not a time, so that it holds on a busy machine).

With --wine, the Windows programs under Wine instead (WINEPREFIX and DISPLAY as the caller set
them): --fg is tarvik-fg.exe, --tarvik is Tarvik.exe, recording its flights (RecordFlights=1),
and --windriver reads and closes their windows. Then also: the window's "Waiting for connection
with FS..." and "Connected with FS!" as FlightGear goes and comes back, and, after a flight, the
recording Tarvik.exe made flown again by the native tarvik-replay to the very callouts and
messages Tarvik.exe said, which are those the bridge heard, in order, each within 2 ticks.

Each run has its own runtime folder, ports and program folder; every wait is bounded.
Standard library only.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

EVENT = re.compile(r"^\[(\d+):(\d+\.\d)\] (status|callout|message) (.*)$")
REPLAY_EVENT = re.compile(r"^(\d+) (callout|message) (.*)$")
RECORDED_EVENT = re.compile(r"^# (\d+) (callout|message) (.*)$")
REPORT = re.compile(r"^\[Tarvik Landing Report\] V/S=(-?\d+)fpm, Centerline Dev\.=(-?\d+)ft, "
                    r"Touchdown Dist\.=(-?\d+)ft$")


def fail(text):
    sys.exit("FAILED: " + text)


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > end:
            fail(f"no {what} within {seconds} s")
        time.sleep(0.02)


class FakeTelnet:
    """A telnet property server that keeps each line it is sent, one connection at a time."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.lines = []
        self.connections = 0
        self.current = None
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
                self.current = connection
            connection.sendall(b"/> ")
            pending = b""
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    break
                if not data:
                    break
                pending += data
                while b"\r\n" in pending:
                    line, pending = pending.split(b"\r\n", 1)
                    with self.lock:
                        self.lines.append(line.decode("ascii", "replace"))
                    connection.sendall(b"/> ")
            connection.close()

    def drop(self):
        with self.lock:
            if self.current is not None:
                self.current.shutdown(socket.SHUT_RDWR)


def free_udp_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def read_capture(path, start, end):
    """The capture's datagrams from `start` to `end` seconds, times counted from `start`."""
    lines = []
    with open(path, encoding="utf-8", errors="surrogateescape") as capture:
        for text in capture:
            text = text.rstrip("\n")
            if not text or text.startswith("#"):
                continue
            seconds, payload = text.split(" ", 1)
            seconds = float(seconds)
            if start <= seconds <= end:
                lines.append((round(seconds - start, 3), payload))
    if not lines:
        fail(f"no datagrams in {path} from {start} to {end} s")
    return lines


class Run:
    def __init__(self, args):
        self.args = args
        self.wine = args.wine
        self.root = tempfile.mkdtemp(prefix="tarvik-fg-live-")
        self.runtime = os.path.join(self.root, "runtime")
        self.program = os.path.join(self.root, "program")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.program)
        self.tarvik = os.path.join(self.program, "Tarvik.exe" if self.wine else "tarvik")
        shutil.copy(args.tarvik, self.tarvik)
        shutil.copy(args.runways, os.path.join(self.program, "r4.csv"))
        if self.wine:
            with open(os.path.join(self.program, "Tarvik.ini"), "w") as settings:
                settings.write("[TARV]\r\nRecordFlights=1\r\n")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.socket_path = os.path.join(self.runtime, "tarvik-FS98MAIN.socket")
        self.processes = {}
        self.telnet = FakeTelnet()
        self.udp_port = free_udp_port()
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def command(self, *argv):
        return ["wine", *argv] if self.wine else list(argv)

    def start(self, name, argv):
        argv = self.command(*argv)
        out = open(os.path.join(self.root, name + ".out"), "w")
        err = open(os.path.join(self.root, name + ".err"), "w")
        self.processes[name] = subprocess.Popen(argv, stdout=out, stderr=err,
                                                stdin=subprocess.DEVNULL, env=self.env)

    def output(self, name, stream="out"):
        with open(os.path.join(self.root, f"{name}.{stream}"), errors="replace") as text:
            return text.read()

    def start_bridge(self, *options):
        # Under Wine the sounds go to Wine's sound system (whatever it finds), so that they are
        # played as a user's are.
        audio = [] if self.wine else ["--audio", "null"]
        self.start("bridge", [self.args.fg, "--udp", f"127.0.0.1:{self.udp_port}",
                              "--telnet", f"127.0.0.1:{self.telnet.port}", *audio, *options])
        wait_for(lambda: "status waiting for FlightGear" in self.output("bridge"),
                 60 if self.wine else 10, "start of tarvik-fg")

    def start_tarvik(self):
        self.start("tarvik", [self.tarvik])

    def driver(self, *command):
        """The window driver's answer under Wine: (exit status, its output)."""
        done = subprocess.run(self.command(self.args.windriver, *command), env=self.env,
                              capture_output=True, text=True, timeout=90)
        return done.returncode, done.stdout.replace("\r", "").strip()

    def window_open(self):
        if self.wine:
            return self.driver("wait", "class:FS98MAIN", "0")[0] == 0
        return os.path.exists(self.socket_path)

    def tarvik_says(self, text, seconds):
        """Under Wine: Tarvik.exe's status line comes to read `text` within `seconds`."""
        if self.wine:
            status, said = self.driver("wait-text", "Tarvik V2.0", "1000", text, str(seconds))
            if status != 0:
                fail(f"Tarvik.exe's status line reads \"{said}\", not \"{text}\"")

    def bridge_events(self, *kinds):
        """The bridge's events of one kind: (seconds since its start, text); of several kinds:
        (seconds, kind, text)."""
        found = []
        for line in self.output("bridge").splitlines():
            match = EVENT.match(line)
            if match and match.group(3) in kinds:
                seconds = int(match.group(1)) * 60 + float(match.group(2))
                found.append((seconds, match.group(4)) if len(kinds) == 1 else
                             (seconds, match.group(3), match.group(4)))
        return found

    def says(self, text, count=1):
        return sum(text in event for _, event in self.bridge_events("status")) >= count

    def send(self, payload):
        data = payload if isinstance(payload, bytes) else payload.encode() + b"\n"
        self.sender.sendto(data, ("127.0.0.1", self.udp_port))

    def feed(self, lines):
        """Sends each datagram at its time from now."""
        began = time.monotonic()
        for seconds, payload in lines:
            delay = began + seconds - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            self.send(payload)

    def check_alive(self):
        for name, process in self.processes.items():
            if process.poll() is not None:
                fail(f"{name} ended with {process.returncode}:\n{self.output(name, 'err')}")

    def stop(self, *names):
        """Ends the programs named (all without a name); their exit status by name."""
        chosen = {name: process for name, process in self.processes.items()
                  if name in names or not names}
        if self.wine:
            # Windows programs end on WM_CLOSE to their windows, as a user closes them.
            windows = {"bridge": "class:TarvikFgBridge", "tarvik": "Tarvik V2.0"}
            for name, process in chosen.items():
                if process.poll() is None:
                    self.driver("close", windows[name])
        for name, process in chosen.items():
            if process.poll() is None and not self.wine:
                process.send_signal(signal.SIGTERM)
            try:
                process.wait(30 if self.wine else 10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        return {name: process.returncode for name, process in chosen.items()}

    def show(self):
        for name in self.processes:
            for stream in ("out", "err"):
                print(f"--- {name}.{stream}\n{self.output(name, stream)}")


def replay_timeline(run, lines):
    """What tarvik-replay says for the excerpt, through the bridge's own conversion."""
    excerpt = os.path.join(run.root, "excerpt.fgstream")
    with open(excerpt, "w", encoding="utf-8", errors="surrogateescape") as capture:
        capture.writelines(f"{seconds:.3f} {payload}\n" for seconds, payload in lines)
    flight = os.path.join(run.root, "flight.csv")
    with open(flight, "w") as out:
        subprocess.run(run.command(run.args.fg, "--convert", excerpt), stdout=out, check=True,
                       env=run.env)
    # Up to 2 s after the last datagram: callouts tarvik schedules before then still reach the
    # bridge, whose window stays open for its timeout of 5 s.
    return replay_events(run, flight, "--until", str(int(lines[-1][0] / 0.2) + 1 + 10))


def replay_events(run, flight, *options):
    """The callouts and messages tarvik-replay says for a flight file: (tick, kind, text)."""
    replay = subprocess.run([run.args.replay, "--dir", run.program, *options, flight],
                            check=True, capture_output=True, text=True).stdout
    return [(int(m[1]), m[2], m[3]) for m in map(REPLAY_EVENT.match, replay.splitlines()) if m]


def flight(run):
    lines = read_capture(run.args.capture, run.args.start, run.args.end)
    # Sent faster than received, the excerpt is another stream (the aircraft covers its ground
    # sooner); the replay is asked about that very stream.
    lines = [(round(seconds / run.args.speed, 3), payload) for seconds, payload in lines]
    expected = replay_timeline(run, lines)
    expected_callouts = [(tick, text) for tick, kind, text in expected if kind == "callout"]
    expected_messages = [text for _, kind, text in expected if kind == "message"]
    print(f"the replay says {len(expected_callouts)} callouts and {len(expected_messages)} "
          f"messages over {lines[-1][0]:.1f} s")
    run.start_bridge()
    run.start_tarvik()
    time.sleep(1.0)  # tarvik is up and waits for the simulator, as a pilot would start it
    run.tarvik_says("Waiting for connection with FS...", 60)
    run.feed(lines)
    wait_for(lambda: len(run.bridge_events("callout")) >= len(expected_callouts) and
             len(run.bridge_events("message")) >= len(expected_messages), 5,
             "last callout or message")
    time.sleep(1.0)  # nothing more may come
    run.check_alive()
    if run.wine:
        check_recording(run)
    streaming = [seconds for seconds, text in run.bridge_events("status")
                 if text.startswith("FlightGear streaming")]
    heard = [(seconds - streaming[0], text) for seconds, text in run.bridge_events("callout")]
    print("heard:", *(f"{seconds:6.1f} s  {text}" for seconds, text in heard), sep="\n  ")
    if [text for _, text in heard] != [text for _, text in expected_callouts]:
        fail(f"the bridge heard {[t for _, t in heard]}, the replay says "
             f"{[t for _, t in expected_callouts]}")
    for (seconds, text), (tick, _) in zip(heard, expected_callouts):
        # Replay tick N holds the datagrams of (N - 1) x 200 ms to N x 200 ms of the excerpt.
        if abs(seconds - tick * 0.2) > 2.0:
            fail(f"{text} heard at {seconds:.1f} s, the replay says {tick * 0.2:.1f} s")
    messages = [text for _, text in run.bridge_events("message")]
    if len(messages) != len(expected_messages):
        fail(f"messages {messages}, the replay says {expected_messages}")
    for got, want in zip(messages, expected_messages):
        # The vertical speed is latched, so exact; where the touchdown is depends on which
        # datagram tarvik's first sample on the ground sees: one tick apart at most, which at
        # 70 kt is 24 ft of the stream at real time, N times that sent N times faster.
        got_values, want_values = REPORT.match(got), REPORT.match(want)
        if not got_values or not want_values or got_values[1] != want_values[1] or \
                abs(int(got_values[2]) - int(want_values[2])) > 5 * run.args.speed or \
                abs(int(got_values[3]) - int(want_values[3])) > 30 * run.args.speed:
            fail(f"landing report \"{got}\", the replay says \"{want}\"")
    set_lines = [f"set /sim/messages/copilot {text}" for text in messages]
    wait_for(lambda: run.telnet.lines == set_lines, 5, "landing report on the telnet server")
    print("message:", *messages, sep="\n  ")


def check_recording(run):
    """Tarvik.exe's recording of the run, flown again by the native replay, says what Tarvik.exe
    said, and that is what the bridge heard: the same events in order, each within 2 ticks."""
    run.stop("tarvik")  # Tarvik.exe closes its recording
    flights = glob.glob(os.path.join(run.program, "Flights", "*.csv"))
    if len(flights) != 1:
        fail(f"not one recorded flight: {flights}")
    with open(flights[0], errors="replace") as recording:
        lines = recording.read().replace("\r", "").splitlines()
    recorded = [(int(m[1]), m[2], m[3]) for m in map(RECORDED_EVENT.match, lines) if m]
    replayed = replay_events(run, flights[0])
    if replayed != recorded:
        fail(f"the replay of the recording says {replayed}, Tarvik.exe said {recorded}")
    heard = run.bridge_events("callout", "message")
    if [(kind, text) for _, kind, text in heard] != [(kind, text) for _, kind, text in recorded]:
        fail(f"the bridge heard {heard}, Tarvik.exe recorded {recorded}")
    # The bridge's clock and Tarvik.exe's ticks meet at the first event.
    offset = heard[0][0] / 0.2 - recorded[0][0]
    print("replay tick  live tick  diff  event")
    for (seconds, kind, text), (tick, _, _) in zip(heard, recorded):
        live = seconds / 0.2 - offset
        print(f"{tick:11d}  {live:9.1f}  {live - tick:+4.1f}  {kind} {text}")
        if abs(live - tick) > 2:
            fail(f"{kind} {text} heard {live - tick:+.1f} ticks from the recording's tick {tick}")


def robustness(run):
    good = read_capture(run.args.capture, 0, 1e9)[0][1]
    values = good.split(",")
    # A second flight, after FlightGear comes back: the capture's first 10 s, its good lines.
    second = [(seconds, payload) for seconds, payload in read_capture(run.args.capture, 0, 10)
              if len(payload.split(",")) == 12 and "nan" not in payload]
    # Looking at a window from outside Wine takes up to a second: a longer silence there.
    timeout = 5 if run.wine else 2

    def datagram(elapsed, freeze="0"):
        return ",".join([f"{elapsed:.3f}"] + values[1:11] + [freeze])

    elapsed = 100.0

    def stream(seconds, freeze="0"):
        nonlocal elapsed
        for _ in range(int(seconds * 5)):
            elapsed += 0.2
            run.send(datagram(elapsed, freeze))
            time.sleep(0.2)

    def stream_until(predicate, seconds, what):
        """Streams on until `predicate` holds, at most `seconds`."""
        end = time.monotonic() + seconds
        while not predicate():
            if time.monotonic() > end:
                fail(f"no {what} within {seconds} s")
            stream(0.2)

    run.start_bridge("--timeout", str(timeout))
    stream(1)
    stream_until(run.window_open, 10, "window")
    stream_until(lambda: run.says("telnet connected"), 5, "telnet connection")
    run.start_tarvik()
    stream_until(lambda: "client connected" in run.output("bridge", "err"), 60, "tarvik connected")
    run.tarvik_says("Connected with FS!", 10)
    stream(1)

    # Garbage between good datagrams: each dropped and said, at most once a second.
    for bad in ["garbage", ",".join(values[:11]), good + ",1",
                datagram(elapsed).replace(values[1], "nan", 1),
                datagram(elapsed).replace(values[1], "91.0", 1), b"", b"\xff\x00\x01\n\n",
                "1,2,3,4,5,6,7,8,9,10,11,12"]:
        run.send(bad)
        stream(0.2)
    stream(1.2)
    bad_said = [text for _, text in run.bridge_events("status") if "bad datagram" in text]
    if not bad_said or not any(re.search(r"\d+ bad datagrams, the last: ", t) for t in bad_said):
        fail(f"the bad datagrams were not said as expected: {bad_said}")
    if "client gone" in run.output("bridge", "err") or not run.window_open():
        fail("the garbage cost tarvik its link")
    run.tarvik_says("Connected with FS!", 1)

    # The telnet server drops the connection: it is made again. Both sides must see it: the
    # server the new connection, the bridge's line saying so.
    connections = run.telnet.connections
    run.telnet.drop()
    stream_until(lambda: run.says("telnet to") and run.says("lost"), 5, "telnet loss said")
    stream_until(lambda: run.telnet.connections > connections and
                 run.says("telnet connected", 2), 10, "telnet connection made again")

    # Paused and running again.
    stream(0.6, freeze="1")
    stream(0.6)
    wait_for(lambda: run.says("FlightGear paused") and run.says("FlightGear running"), 2,
             "pause said")

    # Silent: the window goes, and tarvik's connection with it.
    wait_for(lambda: run.says(f"FlightGear silent for {timeout} s: window closed"), timeout + 2,
             "silence said")
    wait_for(lambda: not run.window_open(), 5, "window closed")
    wait_for(lambda: "1 client(s) cut off" in run.output("bridge", "err"), 2,
             "tarvik's link closed")
    run.tarvik_says("Waiting for connection with FS...", 10)

    # FlightGear back: the window opens again and tarvik connects to it afresh ...
    stream_until(lambda: run.output("bridge", "err").count("client connected") == 2, 30,
                 "tarvik connected again")
    run.tarvik_says("Connected with FS!", 5)
    if not run.says("FlightGear streaming", 2):
        fail("the window's return was not said")
    # ... and a new flight is heard.
    run.feed(second)

    # FlightGear started again: its clock goes back.
    elapsed = 5.0
    stream(0.6)
    wait_for(lambda: run.says("FlightGear restarted"), 2, "restart said")
    heard = [text for _, text in run.bridge_events("callout")]
    if heard != ["37 Approaching", "8 08", "40 Left"]:
        fail(f"the second flight was heard as {heard}")
    run.check_alive()
    codes = run.stop()
    if codes["bridge"] != 0:
        fail(f"tarvik-fg ended with {codes['bridge']}")
    summary = run.output("bridge").splitlines()[-1]
    if not re.match(r"tarvik-fg: stopped: \d+ datagrams, 9 bad, 3 callouts, 0 messages$",
                    summary):
        fail(f"summary: {summary}")
    print("\n".join(text for _, text in run.bridge_events("status")))


def cpu_ticks(pid):
    """User + system time of a process so far, in clock ticks (fields 14 and 15 of its stat)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wineserver_pid():
    """The wineserver of this run's prefix (WINEPREFIX as the caller set it)."""
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if f"WINEPREFIX={os.environ['WINEPREFIX']}".encode() in environ.read().split(b"\0"):
                    return int(entry)
        except (OSError, ValueError):
            continue
    fail("no wineserver of this prefix")


def load(run):
    lines = read_capture(run.args.capture, run.args.start, 1e9)
    if lines[-1][0] < run.args.seconds + 30:
        fail(f"the capture holds {lines[-1][0]:.0f} s from {run.args.start} s: too short for "
             f"--seconds {run.args.seconds} and the connections before them")
    run.start_bridge()
    run.start_tarvik()
    feeder = threading.Thread(target=run.feed, args=(lines,), daemon=True)
    feeder.start()
    wait_for(lambda: run.says("telnet connected") and
             "client connected" in run.output("bridge", "err"), 30, "telnet and tarvik connected")
    names = {"bridge": os.path.basename(run.args.fg), "tarvik": os.path.basename(run.tarvik)}
    pids = {names[name]: process.pid for name, process in run.processes.items()}
    if run.wine:
        pids["wineserver"] = wineserver_pid()
    began = time.monotonic()
    before = {name: cpu_ticks(pid) for name, pid in pids.items()}
    time.sleep(run.args.seconds)
    used = {name: cpu_ticks(pid) - before[name] for name, pid in pids.items()}
    wall = time.monotonic() - began
    run.check_alive()
    codes = run.stop()
    if codes["bridge"] != 0:
        fail(f"tarvik-fg ended with {codes['bridge']}")
    hertz = os.sysconf("SC_CLK_TCK")
    print(f"CPU over {wall:.1f} s of FlightGear's stream at its own rate, telnet and tarvik "
          "connected, in percent of one core:")
    for name, ticks in used.items():
        print(f"  {name:16s} {100 * ticks / hertz / wall:6.2f} %")
    print(f"  {'together':16s} {100 * sum(used.values()) / hertz / wall:6.2f} %")
    if run.wine:
        datagrams = int(re.search(r"stopped: (\d+) datagrams", run.output("bridge"))[1])
        woke = re.search(r"woke (\d+) times in ([\d.]+) s", run.output("bridge", "err"))
        if not woke or datagrams == 0:
            if run.args.max_wakeups is not None:
                fail("the bridge said no wake-ups or received no datagrams")
            print("the bridge said no wake-ups (a build without the count)")
            return
        per_datagram = int(woke[1]) / datagrams
        print(f"the bridge's loop woke {woke[1]} times in {woke[2]} s, for {datagrams} "
              f"datagrams: {per_datagram:.1f} wake-ups per datagram")
        if run.args.max_wakeups is not None and per_datagram > run.args.max_wakeups:
            fail(f"{per_datagram:.1f} wake-ups per datagram, more than {run.args.max_wakeups}: "
                 "the loop wakes for nothing")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["flight", "robustness", "load"])
    parser.add_argument("--fg", required=True, help="tarvik-fg")
    parser.add_argument("--tarvik", required=True, help="tarvik")
    parser.add_argument("--replay", help="tarvik-replay (flight and robustness)")
    parser.add_argument("--runways", required=True, help="the r4.csv of the flight")
    parser.add_argument("--capture", required=True, help="a capture file (*.fgstream)")
    parser.add_argument("--start", type=float, default=0.0, help="excerpt from (seconds)")
    parser.add_argument("--end", type=float, default=1e9, help="excerpt to (seconds)")
    parser.add_argument("--speed", type=float, default=1.0,
                        help="send the excerpt this many times faster than received")
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="load: the span measured (seconds)")
    parser.add_argument("--max-wakeups", type=float,
                        help="load, with --wine: fail above this many wake-ups per datagram")
    parser.add_argument("--wine", action="store_true",
                        help="the Windows programs under Wine: --fg tarvik-fg.exe, --tarvik "
                             "Tarvik.exe")
    parser.add_argument("--windriver", help="tarvik-windriver.exe (with --wine)")
    parser.add_argument("--keep", help="copy the run's folder here at the end (the programs' "
                                       "output, and the recordings under program/Flights)")
    args = parser.parse_args()
    run = Run(args)
    try:
        {"flight": flight, "robustness": robustness, "load": load}[args.case](run)
    except SystemExit:
        run.stop()
        run.show()
        raise
    finally:
        run.stop()
        if args.keep:
            shutil.copytree(run.root, args.keep, dirs_exist_ok=True)
        shutil.rmtree(run.root, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
