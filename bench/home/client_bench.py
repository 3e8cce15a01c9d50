#!/usr/bin/python3
"""The real qorv_client's CPU and wake-ups beside its baselines, in one run (scripts/bench-client).

Runs inside the end-to-end scene (tests/e2e/session_common.sh: Xvfb, D-Bus, keyring, tray, the
sandbox and the fake tunnel service). The client is started here and brought into each state by
short-lived driver processes (tests/e2e/drive.py's steps through the accessibility bus), so that
no listener of ours stays on the bus while a state is measured. The states, each against its own
baseline program (bench_popup_baselines), measured in the order A B B A:

  connected   the popup shown, connected, statistics every second   vs  animated
  hidden      the popup hidden, connected                          vs  floor
  idle        the popup shown, not connected                       vs  minimal

A measurement is the process's CPU time and its context switches over SECONDS, all threads:
`perf stat -e context-switches,task-clock -p PID` (it counts the threads that come and go, such
as the poll's workers); without perf, the CPU ticks of /proc/PID/stat (10 ms each) and the sum
over /proc/PID/task/*/status, which misses threads that ended in between (the report says so). The client's threads are
listed by name with their share, and the tunnel service's connections are counted over each
measurement (three per poll).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
E2E = os.path.join(SOURCE, "tests", "e2e")
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")
WARM_UP = 2.0


def log(message):
    print(f"bench-client: {message}", flush=True)


# ---- the driver's steps, each in a process of its own ------------------------------------------

def load_driver():
    """The end-to-end driver (tests/e2e/drive.py) and the parts of it the steps use; a part it no
    longer has fails here, which `check` (run by ctest) finds without a scene."""
    sys.path.insert(0, E2E)
    import drive  # noqa: E402
    from drive import Atspi, Failure, centre, clear_of, extents, find, tray_icon, wait_for  # noqa: E402
    return drive, Atspi, Failure, centre, clear_of, extents, find, tray_icon, wait_for


def act(args):
    """One step of the driver on the running client; exits with 0 when done."""
    drive, Atspi, Failure, centre, clear_of, extents, find, tray_icon, wait_for = load_driver()
    Atspi.init()
    run = drive.Run(argparse.Namespace(build=args.build, source=SOURCE, out=args.out, link=args.link,
                                       service_log=args.service_log, attach=False))
    run.screenshot = lambda name, popup=True: None

    def popup():
        return find(*run.named("popup"))

    def click_icon():
        icon = tray_icon(drive.NAMES["tray-window"])
        shown = popup()
        if shown:
            clear_of(icon, extents(shown))
        Atspi.generate_mouse_event(*centre(icon), "b1c")

    try:
        if args.act == "setup":
            wait_for("the client on the accessibility bus", drive.application)
            wait_for("the first-run page", lambda: find(*run.named("enrolment")))
            run.import_link()
            run.connect()
            run.statistics()
        elif args.act == "hide":
            wait_for("the popup", popup)
            click_icon()
            wait_for("the popup hidden by a click on the tray icon", lambda: popup() is None)
        elif args.act == "show":
            click_icon()
            wait_for("the popup back after a click on the tray icon", popup)
        elif args.act in ("shown", "hidden"):
            if (popup() is not None) != (args.act == "shown"):
                raise Failure(f"the popup is not {args.act} any more")
        elif args.act == "disconnect":
            drive.click(run.toggle("toggle-disconnect"))
            run.status("status-idle")
            run.toggle("toggle-connect")
        else:
            raise Failure(f"no step {args.act}")
    except Failure as e:
        log(f"step {args.act} FAILED: {e}")
        subprocess.run(["import", "-window", "root", os.path.join(args.out, f"failed-{args.act}.png")])
        return 1
    return 0


# ---- the measurements --------------------------------------------------------------------------

def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime of the whole process


def threads(pid):
    """tid -> (name, context switches, CPU ticks) of the live threads."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        switches = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
        out[tid] = (status["Name"].strip(), switches, int(fields[11]) + int(fields[12]))
    return out


def connections(service_log):
    try:
        with open(service_log, encoding="utf-8") as f:
            return sum(1 for _ in f)
    except FileNotFoundError:
        return 0


class Usage:
    def __init__(self):
        self.cpu_ms = 0.0
        self.switches = 0
        self.seconds = 0.0
        self.exchanges = 0
        self.by_thread = {}  # name -> [switches, ticks] of threads alive at both ends

    def add(self, other):
        self.cpu_ms += other.cpu_ms
        self.switches += other.switches
        self.seconds += other.seconds
        self.exchanges += other.exchanges
        for name, (s, t) in other.by_thread.items():
            mine = self.by_thread.setdefault(name, [0, 0])
            mine[0] += s
            mine[1] += t

    def cpu(self):
        return self.cpu_ms / self.seconds / 10.0 if self.seconds else 0.0  # % of one core

    def wakeups(self):
        return self.switches / self.seconds if self.seconds else 0.0


def measure(pid, seconds, service_log, use_perf):
    """Usage of process pid over the next seconds."""
    u = Usage()
    task_clock_ms = 0.0
    t0, c0, e0 = threads(pid), cpu_ticks(pid), connections(service_log)
    start = time.monotonic()
    if use_perf:
        out = subprocess.run(["perf", "stat", "-x", ",", "-e", "context-switches,task-clock", "-p", str(pid), "--",
                              "sleep", str(seconds)], capture_output=True, text=True).stderr
        counted = {line.split(",")[2]: line.split(",")[0] for line in out.splitlines() if line.count(",") >= 2}
        try:
            u.switches = int(counted["context-switches"])
            task_clock_ms = float(counted["task-clock"])
        except (KeyError, ValueError):
            raise RuntimeError(f"perf stat counted nothing: {out.strip()}") from None
    else:
        time.sleep(seconds)
    u.seconds = time.monotonic() - start
    t1, c1, e1 = threads(pid), cpu_ticks(pid), connections(service_log)
    # perf's task clock where it counted, else the 10 ms ticks of /proc.
    u.cpu_ms = task_clock_ms if use_perf else (c1 - c0) * TICK_MS
    u.exchanges = e1 - e0
    live = 0
    for tid, (name, s, t) in t1.items():
        if tid in t0:
            s -= t0[tid][1]
            t -= t0[tid][2]
            live += s
            entry = u.by_thread.setdefault(f"{name}", [0, 0])
            entry[0] += s
            entry[1] += t
    if not use_perf:
        u.switches = live
    return u


class Bench:
    def __init__(self, args):
        self.args = args
        self.use_perf = shutil.which("perf") is not None and self.perf_works()
        self.baselines = os.path.join(args.build, "bin", "bench_popup_baselines")
        self.results = {}

    def perf_works(self):
        probe = subprocess.run(["perf", "stat", "-x", ",", "-e", "context-switches", "--", "true"],
                               capture_output=True, text=True)
        return probe.returncode == 0 and "context-switches" in probe.stderr

    def step(self, name, settle=True):
        code = subprocess.run([sys.executable, os.path.abspath(__file__), "act", name, "--build", self.args.build,
                               "--out", self.args.out, "--link", self.args.link,
                               "--service-log", self.args.service_log]).returncode
        if code != 0:
            raise SystemExit(f"bench-client: the step {name} failed")
        # The driver has left the accessibility bus; what it set off settles.
        if settle:
            time.sleep(WARM_UP)

    def baseline(self, mode, env=None):
        with open(os.path.join(self.args.out, "logs", f"baseline-{mode}.log"), "a") as out:
            p = subprocess.Popen([self.baselines, mode], stdout=out, stderr=subprocess.STDOUT, env=env)
        try:
            time.sleep(WARM_UP)
            if p.poll() is not None:
                raise SystemExit(f"bench-client: the baseline {mode} ended with {p.returncode}")
            if env is not None:
                return self.record(f"{mode}-baseline", p.pid, env["QORV_PAINT_PROBE_LOG"])
            return measure(p.pid, self.args.seconds, self.args.service_log, self.use_perf)
        finally:
            p.terminate()
            p.wait()

    def state(self, name, client, mode, popup):
        mine, theirs = Usage(), Usage()
        for side in ("client", "baseline", "baseline", "client"):
            if side == "client":
                mine.add(measure(client.pid, self.args.seconds, self.args.service_log, self.use_perf))
            else:
                theirs.add(self.baseline(mode))
            if client.poll() is not None:
                raise SystemExit(f"bench-client: the client ended with {client.returncode}")
        if self.args.profile:
            self.profile(name, client.pid)
            # The baseline too, the same way: what both sides spend alike (Qt's frame, the X
            # server's round trips) and whether the baseline keeps its own pace (its frames).
            self.baseline(mode, env=self.probe_env(os.path.join(self.args.out, f"paint-probe-{mode}-baseline.log")))
        # The baselines' windows came and went: the popup must still be as it was measured. What
        # the screen shows then, frames painted in part included: STATE.png.
        self.step(popup, settle=False)
        subprocess.run(["import", "-window", "root", os.path.join(self.args.out, f"{name}.png")])
        self.results[name] = (mode, mine, theirs)
        # The client polls on while a baseline runs: the baseline's own connections are the rest.
        client_rate = mine.exchanges / mine.seconds
        theirs_rate = max(0.0, theirs.exchanges / theirs.seconds - client_rate)
        log(f"{name:9} client CPU {mine.cpu():5.2f} %, {mine.wakeups():6.1f} wake-ups/s, "
            f"{client_rate:4.1f} service connections/s | {mode} CPU {theirs.cpu():5.2f} %, "
            f"{theirs.wakeups():6.1f} wake-ups/s, {theirs_rate:4.1f} service connections/s")
        busiest = sorted(mine.by_thread.items(), key=lambda kv: -kv[1][0])
        log("          client threads (switches/s, CPU %): " + ", ".join(
            f"{n} {s / mine.seconds:.1f} {t * TICK_MS / mine.seconds / 10:.2f}" for n, (s, t) in busiest if s or t))

    def probe_env(self, probe_log):
        env = dict(os.environ)
        env["LD_PRELOAD"] = os.path.join(self.args.build, "lib", "libbench_paint_probe.so")
        env["QORV_PAINT_PROBE_LOG"] = probe_log
        open(probe_log, "w").close()
        return env

    def profile(self, name, pid):
        self.record(name, pid, self.probe_log)

    def record(self, name, pid, probe_log=None):
        """Where the process's CPU goes: perf record over SECONDS, its top symbols, and the paint
        probe's last full 5 s in it: what painted, which timers and animations ran."""
        probe_log = probe_log or os.path.join(self.args.out, f"paint-probe-{name}.log")
        data = os.path.join(self.args.out, f"perf-{name}.data")
        subprocess.run(["perf", "record", "-q", "-F", "1000", "--call-graph", "dwarf,16384", "-p", str(pid),
                        "-o", data, "--", "sleep", str(self.args.seconds)], capture_output=True)
        # Inclusive: the share of each function with what it calls.
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--children", "--sort", "sym", "-g", "none",
                                 "--percent-limit", "1.5"], capture_output=True, text=True).stdout
        with open(os.path.join(self.args.out, f"perf-{name}.txt"), "w") as f:
            f.write(report)
        with open(probe_log, encoding="utf-8") as f:
            blocks = f.read().split("== ")
        log(f"profile of {name}: {data} (top symbols in perf-{name}.txt); its last 5 s:\n"
            + (blocks[-1].split("\n", 1)[1] if len(blocks) > 1 else "  (nothing from the paint probe)"))

    def run(self):
        os.makedirs(os.path.join(self.args.out, "logs"), exist_ok=True)
        if self.args.profile:
            log("profiling: the paint probe runs inside the client, whose figures include its cost")
        if not self.use_perf:
            log("no perf here (scripts/setup installs linux-perf): the wake-ups are those of the threads "
                "alive at both ends of a measurement; the poll's short-lived workers are missed")
        env = dict(os.environ)
        if self.args.profile:
            self.probe_log = os.path.join(self.args.out, "paint-probe.log")
            env = self.probe_env(self.probe_log)
        with open(os.path.join(self.args.out, "logs", "client.log"), "w") as out:
            client = subprocess.Popen([os.path.join(self.args.build, "bin", "qorv_client")], stdout=out,
                                      stderr=subprocess.STDOUT, env=env)
        try:
            self.step("setup")
            self.state("connected", client, "animated", "shown")
            self.step("hide")
            self.state("hidden", client, "floor", "hidden")
            self.step("show")
            self.step("disconnect")
            self.state("idle", client, "minimal", "shown")
        finally:
            client.terminate()
            client.wait()
        self.report()
        return 0

    def report(self):
        # CPU and wake-ups, each as a ratio to the state's baseline.
        goals = {"connected": (1.5, 1.2), "hidden": None, "idle": (1.5, 1.5)}
        print(f"== {self.args.seconds} s x 2 per side and state; wake-ups = context switches of all threads "
              f"({'perf stat, ended threads included' if self.use_perf else 'live threads only'})")
        for name, (mode, mine, theirs) in self.results.items():
            cpu = mine.cpu() / theirs.cpu() if theirs.cpu() else float("inf")
            wake = mine.wakeups() / theirs.wakeups() if theirs.wakeups() else float("inf")
            goal = goals[name]
            verdict = ""
            if goal:
                met = cpu <= goal[0] and wake <= goal[1]
                verdict = f"  (goal CPU <= {goal[0]}x, wake-ups <= {goal[1]}x: {'met' if met else 'missed'})"
            print(f"{name:9} / {mode:8}: CPU {cpu:5.2f}x, wake-ups {wake:5.2f}x{verdict}")
        with open(os.path.join(self.args.out, "results.json"), "w") as f:
            json.dump({name: {"baseline": mode,
                              "client": {"cpu_percent": m.cpu(), "wakeups_per_s": m.wakeups()},
                              "baseline_usage": {"cpu_percent": t.cpu(), "wakeups_per_s": t.wakeups()}}
                       for name, (mode, m, t) in self.results.items()}, f, indent=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["measure", "act", "check"])
    parser.add_argument("act", nargs="?")
    parser.add_argument("--build")
    parser.add_argument("--out")
    parser.add_argument("--link")
    parser.add_argument("--service-log")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--profile", action="store_true", help="also perf record the client in each state")
    args = parser.parse_args()
    if args.what == "check":
        load_driver()
        return 0
    missing = [f"--{name.replace('_', '-')}" for name in ("build", "out", "link", "service_log")
               if getattr(args, name) is None]
    if missing:
        parser.error(f"{args.what} needs {' '.join(missing)}")
    return act(args) if args.what == "act" else Bench(args).run()


if __name__ == "__main__":
    sys.exit(main())
