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

Each run has its own runtime folder, ports and program folder; every wait is bounded.
Standard library only.
"""

import argparse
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
        self.root = tempfile.mkdtemp(prefix="tarvik-fg-live-")
        self.runtime = os.path.join(self.root, "runtime")
        self.program = os.path.join(self.root, "program")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.program)
        shutil.copy(args.tarvik, os.path.join(self.program, "tarvik"))
        shutil.copy(args.runways, os.path.join(self.program, "r4.csv"))
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.socket_path = os.path.join(self.runtime, "tarvik-FS98MAIN.socket")
        self.processes = {}
        self.telnet = FakeTelnet()
        self.udp_port = free_udp_port()
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def start(self, name, argv):
        out = open(os.path.join(self.root, name + ".out"), "w")
        err = open(os.path.join(self.root, name + ".err"), "w")
        self.processes[name] = subprocess.Popen(argv, stdout=out, stderr=err,
                                                stdin=subprocess.DEVNULL, env=self.env)

    def output(self, name, stream="out"):
        with open(os.path.join(self.root, f"{name}.{stream}"), errors="replace") as text:
            return text.read()

    def start_bridge(self, *options):
        self.start("bridge", [self.args.fg, "--udp", f"127.0.0.1:{self.udp_port}",
                              "--telnet", f"127.0.0.1:{self.telnet.port}", "--audio", "null",
                              *options])
        wait_for(lambda: "status waiting for FlightGear" in self.output("bridge"), 10,
                 "start of tarvik-fg")

    def start_tarvik(self):
        self.start("tarvik", [os.path.join(self.program, "tarvik")])

    def bridge_events(self, kind):
        """The bridge's events of one kind: (seconds since its start, text)."""
        found = []
        for line in self.output("bridge").splitlines():
            match = EVENT.match(line)
            if match and match.group(3) == kind:
                found.append((int(match.group(1)) * 60 + float(match.group(2)), match.group(4)))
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

    def stop(self):
        for name, process in self.processes.items():
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        return {name: process.returncode for name, process in self.processes.items()}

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
        subprocess.run([run.args.fg, "--convert", excerpt], stdout=out, check=True)
    # Up to 2 s after the last datagram: callouts tarvik schedules before then still reach the
    # bridge, whose window stays open for its timeout of 5 s.
    until = str(int(lines[-1][0] / 0.2) + 1 + 10)
    replay = subprocess.run([run.args.replay, "--dir", run.program, "--until", until, flight],
                            check=True, capture_output=True, text=True).stdout
    events = []
    for line in replay.splitlines():
        match = REPLAY_EVENT.match(line)
        if match:
            events.append((int(match.group(1)), match.group(2), match.group(3)))
    return events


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
    run.feed(lines)
    wait_for(lambda: len(run.bridge_events("callout")) >= len(expected_callouts) and
             len(run.bridge_events("message")) >= len(expected_messages), 5,
             "last callout or message")
    time.sleep(1.0)  # nothing more may come
    run.check_alive()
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


def robustness(run):
    good = read_capture(run.args.capture, 0, 1e9)[0][1]
    values = good.split(",")

    def datagram(elapsed, freeze="0"):
        return ",".join([f"{elapsed:.3f}"] + values[1:11] + [freeze])

    elapsed = 100.0

    def stream(seconds, freeze="0"):
        nonlocal elapsed
        for _ in range(int(seconds * 5)):
            elapsed += 0.2
            run.send(datagram(elapsed, freeze))
            time.sleep(0.2)

    run.start_bridge("--timeout", "2")
    stream(1)
    wait_for(lambda: os.path.exists(run.socket_path), 5, "window")
    wait_for(lambda: run.says("telnet connected"), 5, "telnet connection")
    run.start_tarvik()
    wait_for(lambda: "client connected" in run.output("bridge", "err"), 10, "tarvik connected")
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
    if "client gone" in run.output("bridge", "err") or not os.path.exists(run.socket_path):
        fail("the garbage cost tarvik its link")

    # The telnet server drops the connection: it is made again.
    run.telnet.drop()
    wait_for(lambda: run.says("telnet to") and run.says("lost"), 5, "telnet loss said")
    deadline = time.monotonic() + 6
    while run.telnet.connections < 2 and time.monotonic() < deadline:
        stream(0.2)
    if run.telnet.connections < 2 or not run.says("telnet connected", 2):
        fail("the telnet connection was not made again")

    # Paused and running again.
    stream(0.6, freeze="1")
    stream(0.6)
    wait_for(lambda: run.says("FlightGear paused") and run.says("FlightGear running"), 2,
             "pause said")

    # Silent: the window goes, and tarvik's connection with it; back when the stream is.
    wait_for(lambda: run.says("FlightGear silent for 2 s: window closed"), 4, "silence said")
    wait_for(lambda: not os.path.exists(run.socket_path), 1, "window closed")
    wait_for(lambda: "1 client(s) cut off" in run.output("bridge", "err"), 2,
             "tarvik's link closed")
    stream(0.6)
    wait_for(lambda: os.path.exists(run.socket_path), 2, "window open again")
    if not run.says("FlightGear streaming", 2):
        fail("the window's return was not said")

    # FlightGear started again: its clock goes back.
    elapsed = 5.0
    stream(0.6)
    wait_for(lambda: run.says("FlightGear restarted"), 2, "restart said")
    run.check_alive()
    codes = run.stop()
    if codes["bridge"] != 0:
        fail(f"tarvik-fg ended with {codes['bridge']}")
    summary = run.output("bridge").splitlines()[-1]
    if not re.match(r"tarvik-fg: stopped: \d+ datagrams, 9 bad, 0 callouts, 0 messages$",
                    summary):
        fail(f"summary: {summary}")
    print("\n".join(text for _, text in run.bridge_events("status")))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["flight", "robustness"])
    parser.add_argument("--fg", required=True, help="tarvik-fg")
    parser.add_argument("--tarvik", required=True, help="tarvik")
    parser.add_argument("--replay", required=True, help="tarvik-replay")
    parser.add_argument("--runways", required=True, help="the r4.csv of the flight")
    parser.add_argument("--capture", required=True, help="a capture file (*.fgstream)")
    parser.add_argument("--start", type=float, default=0.0, help="excerpt from (seconds)")
    parser.add_argument("--end", type=float, default=1e9, help="excerpt to (seconds)")
    parser.add_argument("--speed", type=float, default=1.0,
                        help="send the excerpt this many times faster than received")
    args = parser.parse_args()
    run = Run(args)
    try:
        {"flight": flight, "robustness": robustness}[args.case](run)
    except SystemExit:
        run.stop()
        run.show()
        raise
    finally:
        run.stop()
        shutil.rmtree(run.root, ignore_errors=True)
    print("passed")


if __name__ == "__main__":
    main()
