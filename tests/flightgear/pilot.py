#!/usr/bin/env python3
"""An outside pilot for FlightGear's Cessna 172P: a take-off or an approach and landing.

It reads the aircraft's state from a generic UDP stream of its own (Protocol/tarvik-pilot.xml,
sent with --generic=socket,out,10,127.0.0.1,PORT,udp,tarvik-pilot) and flies through the
telnet property server (--telnet=PORT): stick, rudder, throttle, flaps and brakes. The runway
comes from a Tarvik runway file (r4.csv: ident, number x 10 + designator code, latitude,
longitude, elevation, true heading, length, surface, width, ...).

  takeoff: on the runway, cold or running: engine started if needed, brakes released, flaps 10
           (--takeoff-flaps), full throttle, rotate at 55 kt, climb straight ahead at about 75 kt
           to --target-agl. With --roll SECONDS it only rolls down the runway at taxi power for
           that long and brakes to a stop: the line-up's callouts, without flying.
  land:    from a final approach: keeps the centre line and a 3 degree path at 65 kt with full
           flaps, flares, touches down, brakes, turns off the runway at walking speed (--vacate)
           and stops with the parking brake set.

Optionally it records a second stream (--capture PORT FILE) in the capture format: leading
"# " comment lines, then per datagram the receive time in seconds since the capture began
(three decimals), a space, and the payload without its trailing newline.

Exit status: 0 when the flight did what it should, 1 when it failed or timed out, 2 on usage
errors. Standard library only.
"""

import argparse
import math
import select
import socket
import sys
import time

FEET_PER_DEGREE = 60.0 * 6076.115
FIELDS = [
    "t", "lat", "lon", "alt", "agl", "hdg", "pitch", "roll", "ias", "gs", "vs", "track",
    "p", "q", "r", "wow0", "wow1", "wow2", "flaps", "rpm", "freeze",
]


def clamp(value, low, high):
    return max(low, min(high, value))


def wrap180(angle):
    return (angle + 180.0) % 360.0 - 180.0


class Runway:
    def __init__(self, lat, lon, elevation, heading, length, width):
        self.lat, self.lon, self.elevation = lat, lon, elevation
        self.heading, self.length, self.width = heading, length, width

    def offsets(self, lat, lon):
        """Along-track (ft past the threshold) and cross-track (ft, right positive)."""
        north = (lat - self.lat) * FEET_PER_DEGREE
        east = (lon - self.lon) * FEET_PER_DEGREE * math.cos(math.radians(self.lat))
        h = math.radians(self.heading)
        return north * math.cos(h) + east * math.sin(h), -north * math.sin(h) + east * math.cos(h)


def load_runway(path, airport, name):
    number = int(name[:2]) * 10 + {"": 0, "L": 1, "R": 2, "C": 3}[name[2:].upper()]
    with open(path, encoding="utf-8", errors="replace") as f:
        for line_number, line in enumerate(f, 1):
            cells = line.strip().split(",")
            if len(cells) < 9 or cells[0] != airport:
                continue
            try:
                if int(cells[1]) != number:
                    continue
                return Runway(float(cells[2]), float(cells[3]), float(cells[4]),
                              float(cells[5]), float(cells[6]), float(cells[8]))
            except ValueError:
                sys.exit(f"{path}:{line_number}: not a runway line: {line.strip()}")
    sys.exit(f"{path}: no runway {name} of {airport}")


class Stream:
    """The latest sample of the pilot's stream, and the capture of a second stream."""

    def __init__(self, port, capture_port=None, capture_file=None, header=()):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.capture = None
        if capture_port:
            self.capture = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.capture.bind(("127.0.0.1", capture_port))
            self.capture_out = open(capture_file, "w", encoding="utf-8")
            for line in header:
                self.capture_out.write(f"# {line}\n")
            self.capture_start = None
            self.capture_lines = 0
            self.capturing = False
        self.sample = None
        self.received = 0.0

    def poll(self, timeout):
        """Waits up to timeout for data; returns True when a new pilot sample came."""
        sockets = [self.sock] + ([self.capture] if self.capture else [])
        fresh = False
        deadline = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select(sockets, [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return fresh
            for s in ready:
                data = s.recv(4096)
                now = time.monotonic()
                if s is self.capture:
                    self.record(now, data)
                    continue
                cells = data.decode("ascii", "replace").strip().split(",")
                if len(cells) != len(FIELDS):
                    continue
                try:
                    self.sample = {k: float(v) for k, v in zip(FIELDS, cells)}
                except ValueError:
                    continue
                self.received = now
                fresh = True
            if fresh:
                timeout = 0.0
                deadline = time.monotonic()

    def record(self, now, data):
        if not self.capturing:
            return
        if self.capture_start is None:
            self.capture_start = now
        payload = data.decode("utf-8", "replace")
        if payload.endswith("\n"):
            payload = payload[:-1]
        self.capture_out.write(f"{now - self.capture_start:.3f} {payload}\n")
        self.capture_lines += 1

    def close_capture(self):
        if self.capture:
            self.capture_out.close()


class Controls:
    """The telnet property server, in data mode: set commands without answers."""

    def __init__(self, host, port, deadline):
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(1)
        self.sock.sendall(b"data\r\n")
        self.last = {}

    def set(self, path, value, force=False):
        if isinstance(value, float):
            value = round(value, 4)
        if not force and self.last.get(path) == value:
            return
        self.last[path] = value
        if isinstance(value, bool):
            value = "true" if value else "false"
        self.sock.sendall(f"set {path} {value}\r\n".encode())
        self.drain()

    def get(self, path):
        self.drain()
        self.sock.sendall(f"get {path}\r\n".encode())
        # fgfs can stall for several seconds on a busy machine (it did for more than 5 s while
        # the Cessna's engine started): a slow answer is not a lost simulator.
        self.sock.settimeout(30)
        reply = b""
        while not reply.endswith(b"\n"):
            reply += self.sock.recv(4096)
        return reply.decode("ascii", "replace").strip()

    def drain(self):
        while select.select([self.sock], [], [], 0)[0]:
            if not self.sock.recv(4096):
                raise ConnectionError("the property server closed the connection")


class Pid:
    def __init__(self, kp, ki, kd, low, high):
        self.kp, self.ki, self.kd, self.low, self.high = kp, ki, kd, low, high
        self.integral = 0.0

    def step(self, error, rate, dt):
        out = self.kp * error + self.ki * self.integral - self.kd * rate
        if self.low < out < self.high or (out >= self.high) != (error > 0):
            self.integral += error * dt
        return clamp(out, self.low, self.high)


class Pilot:
    def __init__(self, args, runway, stream, controls):
        self.args, self.runway, self.stream, self.c = args, runway, stream, controls
        # Pitch attitude from the elevator (positive elevator pushes the nose down).
        self.pitch_pid = Pid(0.06, 0.02, 0.02, -0.8, 0.8)
        self.roll_pid = Pid(0.035, 0.004, 0.012, -0.6, 0.6)
        self.speed_pid = Pid(0.06, 0.01, 0.0, 0.0, 1.0)
        self.vs_integral = 0.0
        self.last_print = 0.0
        self.start = time.monotonic()

    def say(self, text):
        s = self.stream.sample
        elapsed = time.monotonic() - self.start
        where = ""
        if s:
            along, cross = self.runway.offsets(s["lat"], s["lon"])
            where = (f" [ias {s['ias']:.0f} gs {s['gs']:.0f} agl {s['agl']:.0f} "
                     f"vs {s['vs'] * 60:.0f} pitch {s['pitch']:.1f} roll {s['roll']:.1f} "
                     f"hdg {s['hdg']:.0f} along {along:.0f} cross {cross:.0f}]")
        print(f"[{elapsed:6.1f}] {text}{where}", flush=True)

    def wait_ready(self, deadline):
        """Waits for the stream with the simulation running and the ground under the aircraft."""
        while time.monotonic() < deadline:
            self.stream.poll(1.0)
            s = self.stream.sample
            if s and not s["freeze"] and s["t"] > 2 and abs(s["lat"]) > 1:
                return True
        return False

    def attitude(self, pitch_target, roll_target, dt):
        s = self.stream.sample
        elevator = -self.pitch_pid.step(pitch_target - s["pitch"], s["q"], dt)
        aileron = self.roll_pid.step(roll_target - s["roll"], s["p"], dt)
        self.c.set("/controls/flight/elevator", elevator)
        self.c.set("/controls/flight/aileron", aileron)

    def lateral_air(self, intercept_gain=0.04):
        """Bank to hold the extended centre line (track towards it, at most 20 degrees off)."""
        s = self.stream.sample
        along, cross = self.runway.offsets(s["lat"], s["lon"])
        track = s["track"] if s["gs"] > 20 else s["hdg"]
        wanted = self.runway.heading - clamp(cross * intercept_gain, -20, 20)
        return clamp(1.5 * wrap180(wanted - track), -20, 20)

    def steer_ground(self, heading_target):
        s = self.stream.sample
        rudder = clamp(0.04 * wrap180(heading_target - s["hdg"]) - 0.02 * s["r"], -1, 1)
        self.c.set("/controls/flight/rudder", rudder)

    def centreline_heading(self, gain=0.08, limit=8):
        s = self.stream.sample
        _, cross = self.runway.offsets(s["lat"], s["lon"])
        return self.runway.heading - clamp(cross * gain, -limit, limit)

    def on_ground(self):
        s = self.stream.sample
        return s["wow1"] > 0 or s["wow2"] > 0

    def status(self, phase, every=5.0):
        now = time.monotonic()
        if now - self.last_print >= every:
            self.last_print = now
            self.say(phase)

    def loop(self, step, deadline):
        """Calls step(dt) for every fresh sample until it returns True (done) or False (failed)."""
        last_t = None
        while time.monotonic() < deadline:
            if not self.stream.poll(1.0):
                if time.monotonic() - self.stream.received > 3:
                    self.status("no data from the simulator", 3.0)
                continue
            s = self.stream.sample
            dt = 0.1 if last_t is None else clamp(s["t"] - last_t, 0.02, 0.5)
            last_t = s["t"]
            if s["freeze"]:
                continue
            result = step(dt)
            if result is not None:
                return result
        self.say("time is up")
        return False

    # The take-off ------------------------------------------------------------------------

    def brake_to_stop(self):
        """Engine at idle, rudder straight, both brakes full."""
        self.c.set("/controls/engines/current-engine/throttle", 0.0)
        self.c.set("/controls/flight/rudder", 0.0)
        self.c.set("/controls/gear/brake-left", 1.0)
        self.c.set("/controls/gear/brake-right", 1.0)

    def start_engine(self, deadline):
        s = self.stream.sample
        if s["rpm"] > 500:
            return True
        for attempt in range(1, 4):
            self.say(f"engine not running: starting it (attempt {attempt})")
            if self.crank_engine(deadline):
                self.say("engine running")
                return True
        self.say("the engine did not start")
        return False

    def crank_engine(self, deadline):
        """The Cessna's own start-up, switch by switch: fuel without water in it, magnetos both,
        throttle cracked, mixture rich, battery and alternator on, primed, starter engaged until
        the engine runs; true when it still runs 2 s after the starter is let go."""
        for path, value in [("/consumables/fuel/tank[0]/water-contamination", 0.0),
                            ("/consumables/fuel/tank[1]/water-contamination", 0.0),
                            ("/controls/switches/magnetos", 3),
                            ("/controls/engines/current-engine/throttle", 0.2),
                            ("/controls/engines/current-engine/mixture", 1.0),
                            ("/controls/switches/master-bat", 1),
                            ("/controls/switches/master-alt", 1),
                            ("/controls/engines/engine/primer", 3),
                            ("/controls/switches/starter", 1),
                            ("/engines/active-engine/auto-start", 1)]:
            self.c.set(path, value, force=True)
        running_since = None
        give_up = min(deadline, time.monotonic() + 20)
        while time.monotonic() < give_up:
            self.stream.poll(0.5)
            if self.c.get("/engines/active-engine/running") != "true":
                running_since = None
            elif running_since is None:
                running_since = time.monotonic()
            elif time.monotonic() - running_since > 3:
                break
        self.c.set("/controls/switches/starter", 0, force=True)
        self.c.set("/engines/active-engine/auto-start", 0, force=True)
        if running_since is None:
            return False
        settle = time.monotonic() + 2
        while time.monotonic() < settle:
            self.stream.poll(0.5)
        return self.c.get("/engines/active-engine/running") == "true"

    def takeoff(self, deadline):
        if not self.on_ground():
            self.say("not on the ground: no take-off")
            return False
        if not self.start_engine(min(deadline, time.monotonic() + 60)):
            return False
        flaps = self.args.takeoff_flaps
        power = 0.3 if self.args.roll > 0 else 1.0
        self.say(f"lined up: flaps lever {flaps:g}, brakes off, throttle {power:g}")
        self.c.set("/controls/flight/flaps", flaps)
        self.c.set("/controls/gear/brake-parking", 0)
        self.c.set("/sim/model/c172p/brake-parking", 0)
        self.c.set("/controls/gear/brake-left", 0.0)
        self.c.set("/controls/gear/brake-right", 0.0)
        self.c.set("/controls/engines/current-engine/mixture", 1.0)
        self.c.set("/controls/engines/current-engine/throttle", power)
        self.c.set("/controls/engines/engine/throttle", power)
        state = {"phase": "roll", "airborne_at": None, "rolled_at": time.monotonic()}

        def step(dt):
            s = self.stream.sample
            phase = state["phase"]
            if phase == "roll" and self.args.roll > 0:
                self.steer_ground(self.centreline_heading())
                self.status("roll", 3.0)
                if time.monotonic() - state["rolled_at"] < self.args.roll:
                    return None
                self.brake_to_stop()
                if s["gs"] < 1.0:
                    self.say("rolled and stopped")
                    return True
                return None
            if phase == "roll":
                self.steer_ground(self.centreline_heading())
                self.c.set("/controls/flight/aileron", 0.0)
                self.c.set("/controls/flight/elevator", 0.0)
                self.status("take-off roll", 3.0)
                if s["ias"] >= self.args.rotate_speed:
                    state["phase"] = "rotate"
                    self.say("rotate")
                return None
            if phase == "rotate":
                self.steer_ground(self.centreline_heading())
                self.attitude(8.0, 0.0, dt)
                if not self.on_ground() and s["agl"] > 15:
                    state["phase"] = "climb"
                    self.c.set("/controls/flight/rudder", 0.0)
                    self.say("airborne")
                return None
            # Climb at about 75 kt (pitch up when faster), straight ahead on the centre line.
            pitch_target = clamp(7.0 + 0.5 * (s["ias"] - 75.0), 2.0, 12.0)
            if s["agl"] > self.args.target_agl:
                if state["airborne_at"] is None:
                    state["airborne_at"] = time.monotonic()
                    self.say(f"above {self.args.target_agl:.0f} ft: levelling off")
                    self.c.set("/controls/engines/current-engine/throttle", 0.75)
                pitch_target = clamp(1.0 + 0.4 * (s["ias"] - 95.0) - 0.3 * s["vs"], -3.0, 8.0)
                if time.monotonic() - state["airborne_at"] > self.args.hold_after:
                    self.say("take-off and climb done")
                    return True
            if s["agl"] > 500 and self.c.last.get("/controls/flight/flaps") != 0.0:
                self.say("flaps up")
                self.c.set("/controls/flight/flaps", 0.0)
            roll_target = self.lateral_air(0.02)
            self.attitude(pitch_target, roll_target, dt)
            self.c.set("/controls/flight/rudder", clamp(-0.02 * s["r"], -0.3, 0.3))
            self.status("climb", 5.0)
            return None

        return self.loop(step, deadline)

    # The approach and landing -------------------------------------------------------------

    def land(self, deadline):
        tan3 = math.tan(math.radians(self.args.glide_path))
        aim = self.args.aim_point
        self.c.set("/controls/engines/current-engine/mixture", 1.0)
        self.c.set("/controls/flight/flaps", 1.0)
        self.c.set("/controls/gear/brake-parking", 0)
        self.c.set("/sim/model/c172p/brake-parking", 0)
        state = {"phase": "approach", "ground_agl": 3.5, "touchdown": None, "stop_at": None,
                 "taxi": 0.2}
        self.say("on final: flaps full, 3 degree path")
        self.pitch_pid.integral = 0.0

        def step(dt):
            s = self.stream.sample
            along, cross = self.runway.offsets(s["lat"], s["lon"])
            phase = state["phase"]
            height = s["alt"] - self.runway.elevation
            if phase == "approach":
                distance = aim - along
                wanted_height = max(0.0, distance * tan3)
                gs_fps = s["gs"] * 1.68781
                vs_target = clamp(-gs_fps * tan3 + 0.1 * (wanted_height - height), -14, 3)
                self.vs_integral = clamp(self.vs_integral + (vs_target - s["vs"]) * dt, -40, 40)
                pitch_target = clamp(-1.0 + 0.3 * (vs_target - s["vs"]) + 0.08 * self.vs_integral,
                                     -6, 6)
                speed = self.args.approach_speed if along < -1500 else self.args.approach_speed - 5
                throttle = self.speed_pid.step(speed - s["ias"], 0.0, dt)
                self.c.set("/controls/engines/current-engine/throttle", throttle)
                roll_target = self.lateral_air()
                if s["agl"] < 100:
                    roll_target = clamp(roll_target, -8, 8)
                self.attitude(pitch_target, roll_target, dt)
                self.c.set("/controls/flight/rudder", clamp(-0.02 * s["r"], -0.3, 0.3))
                self.status("approach", 5.0)
                if s["agl"] - state["ground_agl"] < self.args.flare_height:
                    state["phase"] = "flare"
                    self.c.set("/controls/engines/current-engine/throttle", 0.0)
                    self.say("flare")
                if self.on_ground():
                    state["phase"] = "flare"
                return None
            if phase == "flare":
                h = max(0.0, s["agl"] - state["ground_agl"])
                vs_target = -clamp(h / 2.5, 1.5, 8.0)
                pitch_target = clamp(s["pitch"] + 0.6 * (vs_target - s["vs"]), 0.0, 9.0)
                self.c.set("/controls/engines/current-engine/throttle", 0.0)
                self.attitude(pitch_target, clamp(self.lateral_air(), -5, 5), dt)
                self.steer_ground(self.centreline_heading(0.03, 4))
                if self.on_ground():
                    state["phase"] = "rollout"
                    state["touchdown"] = (along, cross, s["vs"] * 60)
                    self.say(f"touchdown at {along:.0f} ft past the threshold, "
                             f"{cross:.0f} ft off the centre line, {s['vs'] * 60:.0f} fpm")
                return None
            if phase == "rollout":
                self.c.set("/controls/engines/current-engine/throttle", 0.0)
                self.c.set("/controls/flight/aileron", 0.0)
                nose_down = s["wow0"] > 0
                self.c.set("/controls/flight/elevator", 0.0 if nose_down else -0.2)
                self.steer_ground(self.centreline_heading())
                brake = 0.8 if nose_down and s["gs"] > self.args.vacate_speed + 2 else 0.0
                self.c.set("/controls/gear/brake-left", brake)
                self.c.set("/controls/gear/brake-right", brake)
                self.status("roll-out", 3.0)
                if s["gs"] <= self.args.vacate_speed + 2 and nose_down:
                    if self.args.vacate == "none":
                        state["phase"] = "stop"
                    else:
                        state["phase"] = "vacate"
                        self.say(f"turning off the runway to the {self.args.vacate}")
                return None
            if phase == "vacate":
                side = -1 if self.args.vacate == "left" else 1
                self.steer_ground(self.runway.heading + side * 90)
                # Taxi power: more while too slow (grass, a bump), none while too fast.
                state["taxi"] = clamp(state["taxi"] + 0.02 * (self.args.vacate_speed - s["gs"]) * dt,
                                      0.0, 0.5)
                throttle = clamp(state["taxi"] + 0.05 * (self.args.vacate_speed - s["gs"]), 0.0, 0.9)
                self.c.set("/controls/engines/current-engine/throttle", throttle)
                brake = 0.3 if s["gs"] > self.args.vacate_speed + 3 else 0.0
                self.c.set("/controls/gear/brake-left", brake)
                self.c.set("/controls/gear/brake-right", brake)
                self.status("vacating", 3.0)
                if side * cross > self.runway.width / 2 + self.args.vacate_distance:
                    state["phase"] = "stop"
                    self.say("off the runway")
                return None
            # Stop: brakes and the parking brake, engine at idle.
            self.brake_to_stop()
            if s["gs"] < 0.5:
                if state["stop_at"] is None:
                    state["stop_at"] = time.monotonic()
                    self.c.set("/sim/model/c172p/brake-parking", 1)
                    self.say("stopped")
                if time.monotonic() - state["stop_at"] > self.args.hold_after:
                    return True
            return None

        ok = self.loop(step, deadline)
        if state["touchdown"]:
            along, cross, vs = state["touchdown"]
            print(f"touchdown: {along:.0f} ft past the threshold, {cross:.0f} ft off the centre "
                  f"line, {vs:.0f} fpm", flush=True)
        return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("flight", choices=["takeoff", "land"])
    parser.add_argument("--runways", required=True, help="runway file (r4.csv)")
    parser.add_argument("--airport", default="PHNL")
    parser.add_argument("--runway", default="08L")
    parser.add_argument("--stream-port", type=int, default=47811,
                        help="UDP port of the tarvik-pilot stream (default 47811)")
    parser.add_argument("--telnet", default="127.0.0.1:47813",
                        help="HOST:PORT of the property server (default 127.0.0.1:47813)")
    parser.add_argument("--capture", nargs=2, metavar=("PORT", "FILE"),
                        help="also record the datagrams arriving on UDP PORT into FILE")
    parser.add_argument("--capture-header", action="append", default=[],
                        help="a comment line for the capture's head (repeatable)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds for it all")
    parser.add_argument("--target-agl", type=float, default=2300)
    parser.add_argument("--rotate-speed", type=float, default=55)
    parser.add_argument("--takeoff-flaps", type=float, default=0.333,
                        help="the flaps lever for the take-off, 0 (up) to 1 (full); 0.333: 10")
    parser.add_argument("--roll", type=float, default=0,
                        help="only roll down the runway at taxi power for this many seconds, "
                             "then brake to a stop")
    parser.add_argument("--approach-speed", type=float, default=65)
    parser.add_argument("--glide-path", type=float, default=3.0)
    parser.add_argument("--aim-point", type=float, default=700,
                        help="ft past the threshold where the glide path meets the runway")
    parser.add_argument("--flare-height", type=float, default=18)
    parser.add_argument("--vacate", choices=["left", "right", "none"], default="left")
    parser.add_argument("--vacate-speed", type=float, default=10)
    parser.add_argument("--vacate-distance", type=float, default=250,
                        help="ft beyond the runway's edge before stopping (default 250)")
    parser.add_argument("--hold-after", type=float, default=8,
                        help="seconds flown (or stood) after the goal before ending")
    args = parser.parse_args()

    runway = load_runway(args.runways, args.airport, args.runway)
    deadline = time.monotonic() + args.timeout
    capture_port, capture_file = (int(args.capture[0]), args.capture[1]) if args.capture else (
        None, None)
    stream = Stream(args.stream_port, capture_port, capture_file, args.capture_header)
    host, port = args.telnet.rsplit(":", 1)
    pilot = Pilot(args, runway, stream, None)
    pilot.say(f"{args.flight} at {args.airport} {args.runway}: waiting for the simulator")
    try:
        if not pilot.wait_ready(deadline):
            pilot.say("no data from the simulator")
            return 1
        pilot.c = Controls(host, int(port), deadline)
        pilot.say("connected")
        if stream.capture:
            stream.capturing = True
        ok = pilot.takeoff(deadline) if args.flight == "takeoff" else pilot.land(deadline)
    except (OSError, ConnectionError) as e:
        pilot.say(f"lost the simulator: {e}")
        ok = False
    finally:
        stream.close_capture()
    pilot.say("done" if ok else "FAILED")
    if stream.capture:
        print(f"capture: {stream.capture_lines} datagrams in {capture_file}", flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
