#!/usr/bin/env python3
"""tarvik-flightgear, the one command beside FlightGear, with a fake fgfs.

  launcher_test.py flights --launcher PATH
      --help; the runway file made on the first run, used on the next, made again when apt.dat
      changes, a runway file of the user's own kept; what is started (tarvik-fg, tarvik, fgfs
      with Tarvik's options and the user's), tarvik linked to the bridge while the fake streams,
      the build folder's programs and the callouts' sounds in the folder tarvik looks in; the
      same from an installed layout (PREFIX/bin, PREFIX/share/tarvik/flightgear); Ctrl-C and
      SIGTERM; after every run no process, socket or shared buffer left.
  launcher_test.py errors --launcher PATH
      a table of start-up errors, each with its message and exit status, and nothing left.

The fake fgfs says its FG_ROOT to --version, writes its arguments down, listens on the telnet
port, streams a Cessna standing on runway 08L at Honolulu to the UDP port, and ends after a
while (or never) with a status the test chooses. Every wait is bounded. Standard library only.
"""

import argparse
import gzip
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

FAKE_FGFS = r'''#!PYTHON
import json, os, re, socket, sys, time
here = os.path.dirname(os.path.abspath(__file__))
if sys.argv[1:] == ["--version"]:
    print("FlightGear version: fake")
    print("FG_ROOT=" + open(os.path.join(here, "fg-root")).read())
    sys.exit(0)
seconds, status = json.load(open(os.path.join(here, "behaviour")))
options = sys.argv[1:]
data = [o.split("=", 1)[1] for o in options if o.startswith("--data=")]
with open(os.path.join(here, "started.json"), "w") as out:
    json.dump({"argv": options, "pid": os.getpid(),
               "protocol": bool(data) and os.path.isfile(data[0] + "/Protocol/tarvik.xml")}, out)
if status != 0:
    sys.exit(status)
stream = [re.match(r"--generic=socket,out,5,([^,]+),(\d+),udp,tarvik$", o) for o in options]
stream = [m for m in stream if m][0]
telnet = socket.socket()
telnet.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
telnet.bind(("127.0.0.1", int([o for o in options if o.startswith("--telnet=")][0][9:])))
telnet.listen(4)
telnet.setblocking(False)
clients = []
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
elapsed = 100.0
end = time.monotonic() + (seconds if seconds is not None else 1e9)
while time.monotonic() < end:
    try:
        clients.append(telnet.accept()[0])
        open(os.path.join(here, "telnet-connected"), "w").close()
    except BlockingIOError:
        pass
    elapsed += 0.2
    line = f"{elapsed:.3f},21.324292537,-157.941813528,0.0,0.0,3.215,1,1,1,0.0,0.0,0\n"
    sender.sendto(line.encode(), (stream.group(1), int(stream.group(2))))
    time.sleep(0.2)
'''

# Honolulu's runway 08L/26R and, for the changed apt.dat, 04R/22L (made-up ends, apt.dat 1000).
APT_DAT = ("I\n1000 Version - made by hand for Tarvik's tests.\n\n1 13 0 0 PHNL Honolulu\n"
           "100 45.72 1 0 0.25 0 2 1 {0} 21.31830025 -157.9230042 0 0 2 0 0 0 "
           "{1} 21.32979965 -157.9069977 0 0 2 0 0 0\n99\n")
FIRST_APT_DAT = APT_DAT.format("08L", "26R")
SECOND_APT_DAT = APT_DAT.format("04R", "22L")


def fail(text):
    sys.exit("FAILED: " + text)


def free_port():
    """A port free for both TCP and UDP."""
    while True:
        tcp = socket.socket()
        tcp.bind(("127.0.0.1", 0))
        port = tcp.getsockname()[1]
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind(("127.0.0.1", port))
            return port
        except OSError:
            pass
        finally:
            tcp.close()
            udp.close()


class World:
    """A user of our own (HOME, runtime folder, ports) and a FlightGear of our own (the fake)."""

    def __init__(self, launcher):
        self.launcher = launcher
        self.root = tempfile.mkdtemp(prefix="tarvik-launcher-")
        self.home = self.path("home")
        self.runtime = self.path("runtime")
        self.fg = self.path("fg")
        self.fg_root = self.path("fg-root")
        for folder in (self.home, self.fg, self.fg_root + "/Airports"):
            os.makedirs(folder)
        os.mkdir(self.runtime, 0o700)
        self.fgfs = os.path.join(self.fg, "fgfs")
        with open(self.fgfs, "w") as out:
            out.write(FAKE_FGFS.replace("PYTHON", sys.executable, 1))
        os.chmod(self.fgfs, 0o755)
        with open(os.path.join(self.fg, "fg-root"), "w") as out:
            out.write(self.fg_root)
        self.write_apt_dat(FIRST_APT_DAT)
        self.behave(8, 0)
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "USER": "tester",
                    "XDG_RUNTIME_DIR": self.runtime, "DISPLAY": ":99",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + self.path("no-bus"),
                    "FGFS": self.fgfs, "TARVIK_FG_AUDIO": "null",
                    "TARVIK_FG_UDP_PORT": str(free_port()),
                    "TARVIK_FG_TELNET_PORT": str(free_port())}
        self.runways = os.path.join(self.home, ".local/share/tarvik/r4.csv")
        self.logs = os.path.join(self.home, ".local/state/tarvik/flightgear")
        # The build folder's layout of the installed package: bin/ and share/tarvik/.
        self.bin = os.path.dirname(launcher)
        self.share = os.path.join(os.path.dirname(self.bin), "share/tarvik")

    def path(self, name):
        return os.path.join(self.root, name)

    def write_apt_dat(self, text):
        with gzip.open(self.fg_root + "/Airports/apt.dat.gz", "wt") as out:
            out.write(text)

    def behave(self, seconds, status):
        """The fake streams for `seconds` (None: until ended) and ends with `status`."""
        with open(os.path.join(self.fg, "behaviour"), "w") as out:
            json.dump([seconds, status], out)
        for name in ("started.json", "telnet-connected"):
            if os.path.exists(os.path.join(self.fg, name)):
                os.remove(os.path.join(self.fg, name))

    def fake_started(self):
        path = os.path.join(self.fg, "started.json")
        return json.load(open(path)) if os.path.exists(path) else None

    def launch(self, args=(), env=None, launcher=None, interrupt=None):
        """Runs the launcher; with `interrupt` (SIGNAL, TEXT), sends SIGNAL to its process group
        once TEXT is in its output, as Ctrl-C on a terminal does."""
        environment = dict(self.env, **(env or {}))
        environment = {key: value for key, value in environment.items() if value is not None}
        output = open(self.path("launcher.out"), "w+")
        process = subprocess.Popen([launcher or self.launcher, *args], stdout=output,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=environment, start_new_session=True)
        end = time.monotonic() + 60
        interrupted = False
        while process.poll() is None:
            if time.monotonic() > end:
                process.kill()
                fail(f"the launcher did not end within 60 s:\n{self.output()}")
            if interrupt and not interrupted and interrupt[1] in self.output():
                os.killpg(process.pid, interrupt[0])
                interrupted = True
            time.sleep(0.1)
        return process.returncode, self.output()

    def sounds_folder(self):
        """The folder tarvik said, in its log of the last run, it plays the sounds from."""
        with open(os.path.join(self.logs, "tarvik.log"), errors="replace") as log:
            found = re.search(r"^Sounds: +(.*)$", log.read(), re.M)
        return found.group(1) if found else None

    def output(self):
        with open(self.path("launcher.out"), errors="replace") as text:
            return text.read()

    def check_nothing_left(self, output):
        """No process it started, nothing in the runtime folder, no shared buffer of tarvik."""
        pids = [int(pid) for pid in re.findall(r"^started +\S+ \(pid (\d+)", output, re.M)]
        for pid in pids:
            if os.path.exists(f"/proc/{pid}"):
                fail(f"process {pid} is still there after the launcher ended:\n{output}")
        for proc in os.listdir("/proc"):
            try:
                with open(f"/proc/{proc}/cmdline", "rb") as cmdline:
                    if self.root.encode() in cmdline.read() and int(proc) != os.getpid():
                        fail(f"process {proc} of the test's folder is still there")
            except (OSError, ValueError):
                pass
        if os.listdir(self.runtime):
            fail(f"left in the runtime folder: {os.listdir(self.runtime)}")
        tarvik = re.search(r"^started +tarvik \(pid (\d+)", output, re.M)
        if tarvik:
            prefix = f"FsasmLib:IPC:{int(tarvik.group(1)):X}:"
            left = [name for name in os.listdir("/dev/shm") if name.startswith(prefix)]
            if left:
                fail(f"shared buffers left: {left}")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def expect(condition, what, output):
    if not condition:
        fail(f"{what}:\n{output}")


def flights(world):
    env = world.env
    udp, telnet = env["TARVIK_FG_UDP_PORT"], env["TARVIK_FG_TELNET_PORT"]

    status, output = world.launch(["--help"])
    expect(status == 0 and output.startswith("Usage: tarvik-flightgear [FGFS-OPTION...]") and
           not os.path.exists(world.runways), "--help", output)

    # First use: the runway file is made, the three are started and linked.
    status, output = world.launch(["--aircraft=c172p", "--airport=PHNL"])
    print(output)
    expect(status == 0, f"exit status {status}", output)
    expect(re.search(r"^runways +making .*r4\.csv from .*apt\.dat\.gz \(once per apt\.dat",
                     output, re.M) and re.search(r"^runways +made in \d+ s: ", output, re.M),
           "no progress line of the runway file", output)
    with open(world.runways) as made:
        expect(made.read().startswith("PHNL,81,"), "the runway file is not apt.dat's", output)
    for program in ("tarvik-fg", "tarvik", "fgfs"):
        expect(re.search(rf"^started +{program} \(pid \d+", output, re.M),
               f"{program} not said as started", output)
    expect(f"udp {udp}, telnet {telnet}" in output, "the ports not said", output)
    expect(f"{world.logs}/{{tarvik-fg,tarvik,fgfs}}.log" in output, "the logs not said", output)
    started = world.fake_started()
    expect(started and started["protocol"], "fgfs not given Tarvik's protocol folder", output)
    expect(started["argv"][1:] == [f"--generic=socket,out,5,127.0.0.1,{udp},udp,tarvik",
                                   f"--telnet={telnet}", "--aircraft=c172p", "--airport=PHNL"],
           f"fgfs's arguments: {started['argv']}", output)
    expect(os.path.exists(os.path.join(world.fg, "telnet-connected")),
           "tarvik-fg never reached fgfs's telnet port", output)
    expect("status FlightGear streaming: window FS98MAIN open" in output,
           "tarvik-fg did not say the stream", output)
    expect("tarvik-fg: client connected" in output, "tarvik did not link to tarvik-fg", output)
    expect(re.search(r"^tarvik-fg: stopped: \d+ datagrams", output, re.M),
           "tarvik-fg's summary not shown", output)
    expect(re.search(r"^ended +FlightGear", output, re.M), "the end not said", output)
    for log in ("tarvik-fg.log", "tarvik.log", "fgfs.log"):
        expect(os.path.exists(os.path.join(world.logs, log)), f"no {log}", output)
    # The build folder works as the installed package: the programs of build/<preset>/bin, and
    # the callouts' sounds where that tarvik looks for them, build/<preset>/share/tarvik.
    expect(all(re.search(rf"^started +{name} \(pid \d+.*\): {re.escape(world.bin)}/{name}$",
                         output, re.M) for name in ("tarvik-fg", "tarvik")) and
           started["argv"][0] == f"--data={world.share}/flightgear",
           "not the build folder's programs", output)
    sounds = world.sounds_folder()
    expect(sounds == world.share + "/" and
           all(os.path.isfile(sounds + name + ".wav") for name in
               ("Approaching", "On Runway", "08", "Left", "Short Runway", "1200m Remaining")),
           f"the callouts' sounds are not in the folder tarvik looks in ({sounds})", output)
    world.check_nothing_left(output)
    made_at = os.stat(world.runways).st_mtime_ns

    # Again: the runway file is used as it is.
    status, output = world.launch()
    expect(status == 0 and "making" not in output and
           re.search(r"^runways +.*r4\.csv \(made from .*apt\.dat\.gz\)$", output, re.M) and
           os.stat(world.runways).st_mtime_ns == made_at, "the runway file not reused", output)
    world.check_nothing_left(output)

    # FlightGear's apt.dat changed: made again.
    world.write_apt_dat(SECOND_APT_DAT)
    status, output = world.launch()
    with open(world.runways) as made:
        expect(status == 0 and "making" in output and made.read().startswith("PHNL,42,"),
               "the runway file not made again from the new apt.dat", output)
    world.check_nothing_left(output)

    # A runway file of the user's own is kept, whatever apt.dat does.
    own = "PHNL,81,21.3,-157.9,13,70,12000,ASPH,150,0,0,0,0\n"
    with open(world.runways, "w") as out:
        out.write(own)
    world.write_apt_dat(FIRST_APT_DAT)
    status, output = world.launch()
    with open(world.runways) as kept:
        expect(status == 0 and "(your own: used as it is)" in output and kept.read() == own,
               "the user's runway file not kept", output)
    world.check_nothing_left(output)

    # Installed elsewhere: the programs copied to PREFIX/bin, tarvik-fgfs.sh and the protocol
    # file to PREFIX/share/tarvik/flightgear; tarvik looks for the sounds in PREFIX/share/tarvik.
    prefix = world.path("prefix")
    os.makedirs(prefix + "/bin")
    for program in ("tarvik-flightgear", "tarvik-fg", "tarvik", "tarvik-runway-convert"):
        shutil.copy(os.path.join(world.bin, program), prefix + "/bin")
    shutil.copytree(world.share + "/flightgear/Protocol",
                    prefix + "/share/tarvik/flightgear/Protocol")
    shutil.copy(world.share + "/flightgear/tarvik-fgfs.sh", prefix + "/share/tarvik/flightgear")
    os.remove(world.runways)
    status, output = world.launch(launcher=prefix + "/bin/tarvik-flightgear")
    started = world.fake_started()
    expect(status == 0 and "making" in output and
           all(re.search(rf"^started +{name} \(pid \d+.*\): {re.escape(prefix)}/bin/{name}$",
                         output, re.M) for name in ("tarvik-fg", "tarvik")) and
           started and started["argv"][0] == f"--data={prefix}/share/tarvik/flightgear" and
           started["protocol"] and "tarvik-fg: client connected" in output and
           world.sounds_folder() == prefix + "/share/tarvik/",
           "the installed programs not started", output)
    world.check_nothing_left(output)

    # Ctrl-C, or SIGTERM to its process group, while FlightGear flies: all three end, and
    # tarvik-fg's summary is still shown.
    world.behave(None, 0)
    for sent, want_status, said in ((signal.SIGINT, 130, "Ctrl-C"),
                                    (signal.SIGTERM, 143, "SIGTERM")):
        status, output = world.launch(interrupt=(sent, "status FlightGear streaming"))
        print(output)
        expect(status == want_status, f"exit status {status} after {said}", output)
        expect(re.search(rf"^stopping +on {said}\n(.*\n)*tarvik-fg: stopped: ", output, re.M),
               "tarvik-fg not ended", output)
        world.check_nothing_left(output)


def errors(world):
    taken = {}
    udp_holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp_holder.bind(("127.0.0.1", 0))
    taken["udp"] = str(udp_holder.getsockname()[1])
    tcp_holder = socket.socket()
    tcp_holder.bind(("127.0.0.1", 0))
    tcp_holder.listen(1)
    taken["tcp"] = str(tcp_holder.getsockname()[1])
    alone = world.path("alone")
    os.mkdir(alone)
    shutil.copy(world.launcher, alone)
    a_file = world.path("a-file")
    open(a_file, "w").close()
    empty_root = world.path("empty-fg-root")
    os.mkdir(empty_root)
    garbage_root = world.path("garbage-fg-root")
    os.makedirs(garbage_root + "/Airports")
    with gzip.open(garbage_root + "/Airports/apt.dat.gz", "wt") as out:
        out.write("I\n1000 Version\n1 13 0 0 PHNL Honolulu\n100 45.72 1 0 0.25 0 2 1 08L\n99\n")

    # name, environment, fake's (seconds, status), launcher, exit status, message
    cases = [
        ("no FlightGear", {"FGFS": world.path("nowhere/fgfs")}, None, None, 1,
         r"FlightGear is not installed: FGFS=.*nowhere/fgfs is no program\.\n.*"
         r"sudo apt install flightgear"),
        ("no display", {"DISPLAY": None}, None, None, 1,
         r"no display for FlightGear: .*\n.*xvfb-run -a tarvik-flightgear"),
        ("UDP port taken", {"TARVIK_FG_UDP_PORT": taken["udp"]}, None, None, 1,
         rf"UDP port {taken['udp']} \(FlightGear's stream to tarvik-fg\) is taken by "
         rf"\S+ \(pid {os.getpid()}\)\.\n.*\n +TARVIK_FG_UDP_PORT=<free port>"),
        ("telnet port taken", {"TARVIK_FG_TELNET_PORT": taken["tcp"]}, None, None, 1,
         rf"TCP port {taken['tcp']} \(FlightGear's telnet property server\) is taken by "
         rf"\S+ \(pid {os.getpid()}\)\.\n.*\n +TARVIK_FG_TELNET_PORT=<free port>"),
        ("not a port", {"TARVIK_FG_TELNET_PORT": "70000"}, None, None, 2,
         r"TARVIK_FG_TELNET_PORT=70000 is not a port number \(1 to 65535\)"),
        ("no apt.dat", {"FG_ROOT": empty_root}, None, None, 1,
         r"no runway file possible: FlightGear's airports are not there:\n"
         r" +\S*empty-fg-root/Airports/apt\.dat\.gz\n.*FG_ROOT=DIR"),
        ("a broken apt.dat", {"FG_ROOT": garbage_root}, None, None, 1,
         r"no runway file possible: .*tarvik-runway-convert .*apt\.dat\.gz failed:\n"
         r"tarvik-runway-convert: "),
        ("no folder for the runway file", {"XDG_DATA_HOME": a_file + "/data"}, None, None, 1,
         r"no runway file possible: cannot write into the folder .*a-file/data/tarvik"),
        ("no home", {"HOME": None}, None, None, 1,
         r"neither XDG_DATA_HOME nor HOME is set to a folder"),
        ("no tarvik-fg", {}, None, os.path.join(alone, "tarvik-flightgear"), 1,
         r"tarvik-fg not found \(looked for .*alone/tarvik-fg\): build it"),
        ("bad bridge option", {"TARVIK_FG_TIMEOUT": "0"}, None, None, 1,
         r"tarvik-fg could not start: .*--timeout"),
        ("fgfs fails", {}, (None, 3), None, 1,
         r"fgfs ended with status 3 after \d+ s; the end of .*fgfs\.log:"),
    ]
    failed = []
    for name, env, behaviour, launcher, want_status, message in cases:
        world.behave(*(behaviour or (8, 0)))
        if os.path.exists(world.runways):
            os.remove(world.runways)
        status, output = world.launch(["--airport=PHNL"], env, launcher)
        world.check_nothing_left(output)
        left = [name for name in os.listdir(os.path.dirname(world.runways))
                if name != "r4.csv" and name != "r4.csv.made-from"] \
            if os.path.isdir(os.path.dirname(world.runways)) else []
        ok = status == want_status and re.search("^tarvik-flightgear: " + message, output,
                                                 re.M) and not left
        said = re.search(r"^tarvik-flightgear: .*(\n  .*)*", output, re.M)
        print(f"{'ok    ' if ok else 'WRONG '} {name}: exit {status}: "
              f"{said.group(0) if said else output}")
        if not ok:
            print(f"  wanted exit {want_status} and /{message}/, left {left}; got:\n{output}")
            failed.append(name)
    if failed:
        fail(f"{len(failed)} of {len(cases)} cases: {', '.join(failed)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["flights", "errors"])
    parser.add_argument("--launcher", required=True,
                        help="tarvik-flightgear of the build folder's layout (build/PRESET/bin)")
    args = parser.parse_args()
    world = World(os.path.abspath(args.launcher))
    try:
        {"flights": flights, "errors": errors}[args.case](world)
    finally:
        world.remove()
    print("passed")


if __name__ == "__main__":
    main()
