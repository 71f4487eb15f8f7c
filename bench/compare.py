#!/usr/bin/env python3
"""Nimbra beside Chromium in app mode and surf, in the states a user lives in.

Run by bench/compare.sh inside a loopback-only network namespace, a private X server, a
window manager and a session bus. Every program starts from a fresh profile and shows
windows of the same small loopback page at 480 x 320; rounds alternate the programs'
order, and each figure is the median over the rounds. Nothing here asserts: it prints.

  idle CPU   utime + stime of every process of the program over --idle seconds, the
             pointer parked away from every window, as % of one core
  memory     PSS of every process of the program, 5 windows open
  start      program start -> its first window mapped, and -> that window painted
             (at least 16 colours in a capture of it)

--before PROGRAM measures a second build of Nimbra (an earlier commit) in the same
rounds, as "before", and adds a Nimbra/before column.
"""
import argparse
import array
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>Small page</title></head>"
        b"<body><h1>Small page</h1><p>A short paragraph of text on a small local page.</p></body></html>")
WINDOWS = 5
WIDTH, HEIGHT = 480, 320
PARK = (5, 1075)  # bottom-left corner: on no window of any program
TAG = "NIMBRA_COMPARE_PROGRAM"  # in the environment of every process a program starts
CLK_TCK = os.sysconf("SC_CLK_TCK")
VERBOSE = False  # --by-process: each idle figure split by process, on standard error


# ----- The loopback page ----------------------------------------------------------------

class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGE if not self.path.startswith("/favicon") else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve_page():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d" % server.server_address[1]


# ----- Processes ------------------------------------------------------------------------

def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def all_processes():
    """pid -> (parent, cpu ticks, tag or None)."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = read("/proc/%s/stat" % name)
        if not stat:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        environ = read("/proc/%s/environ" % name, "rb") or b""
        tag = None
        for entry in environ.split(b"\0"):
            if entry.startswith(TAG.encode() + b"="):
                tag = entry.split(b"=", 1)[1].decode()
        found[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]), tag)
    return found


def program_processes(root, tag):
    """Every process of a program: the root's descendants and whatever carries its tag
    (Chromium's crash handler leaves the tree; surf runs one process per window)."""
    table = all_processes()
    members = {pid for pid, (_, _, t) in table.items() if t == tag}
    frontier = [root] if root in table else []
    while frontier:
        pid = frontier.pop()
        members.add(pid)
        frontier.extend(child for child, (parent, _, _) in table.items() if parent == pid and child not in members)
    return {pid: table[pid][1] for pid in members if pid in table}


def idle_cpu(root, tag, seconds, row):
    before = program_processes(root, tag)
    start = time.monotonic()
    time.sleep(seconds)
    after = program_processes(root, tag)
    elapsed = time.monotonic() - start
    used = {pid: 100.0 * (t - before.get(pid, 0)) / CLK_TCK / elapsed for pid, t in after.items()}
    if VERBOSE:
        print("  %s: %s" % (row, ", ".join("%s %.2f" % ((read("/proc/%d/comm" % pid) or "?").strip(), cpu)
                                             for pid, cpu in sorted(used.items()) if cpu > 0)), file=sys.stderr)
    return sum(used.values())


def pss_megabytes(root, tag):
    total = 0
    for pid in program_processes(root, tag):
        for line in (read("/proc/%d/smaps_rollup" % pid) or "").splitlines():
            if line.startswith("Pss:"):
                total += int(line.split()[1])
    return total / 1024.0


# ----- X ---------------------------------------------------------------------------------

def xdotool(*args):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    return result.stdout.split()


def park_pointer():
    xdotool("mousemove", *PARK)


def visible_windows(pid):
    return [int(w) for w in xdotool("search", "--onlyvisible", "--pid", pid)]


def colours(window):
    """Distinct colours in a capture of the window, 0 when it cannot be captured."""
    dump = subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True).stdout
    if len(dump) < 100:
        return 0
    header = array.array("I", dump[:100])
    if sys.byteorder == "little":
        header.byteswap()
    header_size, bits_per_pixel, ncolours = header[0], header[11], header[19]
    if bits_per_pixel != 32:
        return 0
    pixels = array.array("I", dump[header_size + 12 * ncolours:][: (len(dump) - header_size - 12 * ncolours) // 4 * 4])
    return len(set(pixels))


def wait_for_start(process, limit=30.0):
    """Seconds from start to the first mapped window, and to that window painted."""
    start = time.monotonic()
    mapped = painted = None
    window = None
    while time.monotonic() - start < limit and process.poll() is None:
        if window is None:
            windows = visible_windows(process.pid)
            if windows:
                window, mapped = windows[0], time.monotonic() - start
        if window is not None and colours(window) >= 16:
            painted = time.monotonic() - start
            break
        time.sleep(0.02)
    return mapped, painted


def wait_until(condition, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ----- The programs ---------------------------------------------------------------------

class Program:
    def __init__(self, name, args):
        self.name, self.args = name, args
        self.home = None
        self.processes = []

    def environment(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_DATA_HOME=self.home + "/data", XDG_CONFIG_HOME=self.home + "/config",
                   XDG_CACHE_HOME=self.home + "/cache")
        env[TAG] = self.name
        return env

    def launch(self, args):
        process = subprocess.Popen(args, env=self.environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def fresh(self):
        self.close()
        self.home = tempfile.mkdtemp(prefix="compare-%s-" % self.name)

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        self.processes = []
        # Whatever left the tree (a crash handler) goes too.
        for pid, (_, _, tag) in all_processes().items():
            if tag == self.name:
                try:
                    os.kill(pid, 15)
                except OSError:
                    pass
        if self.home:
            time.sleep(0.5)
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    @property
    def root(self):
        return self.processes[0].pid

    def window_count(self):
        return sum(len(visible_windows(p.pid)) for p in self.processes)


class Nimbra(Program):
    def start(self, url):
        self.fresh()
        return self.launch(self.args)

    # The five windows come back from the window state, as after a restart.
    def open_windows(self, base, hide_mode):
        self.fresh()
        directory = os.path.join(self.home, "data", "com.tovrel.nimbra")
        os.makedirs(directory)
        windows = [{"id": i + 1, "url": "%s/page?%d" % (base, i + 1), "x": 40 + 500 * (i % 3),
                    "y": 60 + 360 * (i // 3), "width": WIDTH, "height": HEIGHT, "opacity": 1.0, "zoom": 1.0,
                    "alwaysOnTop": True, "hideMode": hide_mode} for i in range(WINDOWS)]
        with open(os.path.join(directory, "window-state.json"), "w") as f:
            json.dump({"version": 1, "windows": windows}, f, separators=(",", ":"))
        self.launch(self.args)
        # The launcher and the five windows.
        return wait_until(lambda: self.window_count() >= WINDOWS + 1, 30)

    def launcher(self):
        found = xdotool("search", "--onlyvisible", "--pid", self.root, "--name", "^Nimbra$")
        return int(found[0]) if found else None


class Chromium(Program):
    def flags(self):
        return ["--user-data-dir=" + self.home + "/profile", "--no-first-run", "--no-default-browser-check",
                "--no-sandbox", "--disable-background-networking", "--disable-component-update",
                "--window-size=%d,%d" % (WIDTH, HEIGHT)]

    def start(self, url):
        self.fresh()
        return self.launch(self.args + self.flags() + ["--app=%s/start" % url])

    def open_windows(self, base, hide_mode=None):
        self.fresh()
        self.launch(self.args + self.flags() + ["--app=%s/page?1" % base])
        wait_until(lambda: self.window_count() >= 1, 30)
        for i in range(2, WINDOWS + 1):
            # A second launch hands the window to the running browser and ends.
            subprocess.run(self.args + self.flags() + ["--app=%s/page?%d" % (base, i)], env=self.environment(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return wait_until(lambda: len(visible_windows(self.root)) >= WINDOWS, 30)


class Surf(Program):
    def start(self, url):
        self.fresh()
        return self.launch(self.args + ["%s/start" % url])

    def open_windows(self, base, hide_mode=None):
        self.fresh()
        for i in range(1, WINDOWS + 1):
            self.launch(self.args + ["%s/page?%d" % (base, i)])
        shown = wait_until(lambda: self.window_count() >= WINDOWS, 30)
        for process in self.processes:
            for window in visible_windows(process.pid):
                xdotool("windowsize", window, WIDTH, HEIGHT)
        return shown


# ----- The states -----------------------------------------------------------------------

def settle():
    park_pointer()
    time.sleep(5)


def measure_start(program, base, figures):
    process = program.start(base)
    mapped, painted = wait_for_start(process)
    figures.setdefault("start → first window mapped (s)", []).append(mapped)
    figures.setdefault("start → window painted (s)", []).append(painted)
    program.close()


def measure_peer(program, base, seconds, figures):
    if not program.open_windows(base):
        print("  %s: the 5 windows did not appear" % program.name, file=sys.stderr)
    settle()
    row = "idle CPU, 5 windows, launcher open, hide mode none (%)"
    figures.setdefault(row, []).append(idle_cpu(program.root, program.name, seconds, program.name))
    figures.setdefault("memory, 5 windows (PSS, MB)", []).append(pss_megabytes(program.root, program.name))
    program.close()


def measure_nimbra(nimbra, base, seconds, figures):
    def cpu(row):
        figures.setdefault(row, []).append(idle_cpu(nimbra.root, nimbra.name, seconds, row))

    if not nimbra.open_windows(base, "none"):
        print("  nimbra: the 5 windows did not appear", file=sys.stderr)
    settle()
    cpu("idle CPU, 5 windows, launcher open, hide mode none (%)")
    figures.setdefault("memory, 5 windows (PSS, MB)", []).append(pss_megabytes(nimbra.root, nimbra.name))
    launcher = nimbra.launcher()
    xdotool("windowminimize", launcher)
    settle()
    cpu("idle CPU, launcher minimised, hide mode none (%)")
    nimbra.close()

    if not nimbra.open_windows(base, "leave"):
        print("  nimbra: the 5 windows did not appear", file=sys.stderr)
    settle()
    cpu("idle CPU, hide mode leave, windows shown, pointer never inside (%)")
    # The pointer passes over each window and away: each one hides.
    for i in range(WINDOWS):
        xdotool("mousemove", 40 + 500 * (i % 3) + WIDTH // 2, 60 + 360 * (i // 3) + HEIGHT // 2)
        time.sleep(0.4)
        park_pointer()
        time.sleep(0.4)
    if not wait_until(lambda: nimbra.window_count() == 1, 10):
        print("  nimbra: %d windows still shown" % (nimbra.window_count() - 1), file=sys.stderr)
    settle()
    cpu("idle CPU, hide mode leave, all hidden (%)")
    xdotool("windowminimize", nimbra.launcher())
    settle()
    cpu("idle CPU, launcher minimised, hide mode leave, all hidden (%)")
    nimbra.close()


ROWS = [
    "idle CPU, 5 windows, launcher open, hide mode none (%)",
    "idle CPU, hide mode leave, windows shown, pointer never inside (%)",
    "idle CPU, hide mode leave, all hidden (%)",
    "idle CPU, launcher minimised, hide mode none (%)",
    "idle CPU, launcher minimised, hide mode leave, all hidden (%)",
    "memory, 5 windows (PSS, MB)",
    "start → first window mapped (s)",
    "start → window painted (s)",
]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def print_table(results, rounds, seconds):
    names = list(results)
    print("\nmedian of %d rounds, programs alternating; idle CPU over %d s as %% of one core" % (rounds, seconds))
    print("%-66s" % "" + "".join("%12s" % n for n in names) + "%14s" % "Nimbra/Chr." +
          ("%14s" % "Nimbra/before" if "before" in results else ""))
    for row in ROWS:
        cells = [median(results[n].get(row, [])) for n in names]
        line = "%-66s" % row + "".join("%12s" % ("" if c is None else "%.2f" % c) for c in cells)
        # Every idle state of Nimbra against Chromium's one idle state.
        reference = ROWS[0] if row.startswith("idle CPU") else row
        chromium = median(results.get("chromium", {}).get(reference, []))
        ours = median(results.get("nimbra", {}).get(row, []))
        line += "%14s" % ("%.2f" % (ours / chromium) if ours is not None and chromium else "")
        before = median(results.get("before", {}).get(row, []))
        if "before" in results:
            line += "%14s" % ("%.2f" % (ours / before) if ours is not None and before else "")
        print(line)
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nimbra", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle", type=int, default=30, help="seconds of each idle CPU figure")
    parser.add_argument("--only", default="nimbra,chromium,surf")
    parser.add_argument("--by-process", action="store_true")
    parser.add_argument("--before", help="another build of Nimbra, measured beside this one")
    options = parser.parse_args()
    global VERBOSE
    VERBOSE = options.by_process

    base = serve_page()
    programs = {
        "nimbra": Nimbra("nimbra", [options.nimbra]),
        "chromium": Chromium("chromium", ["chromium"]),
        "surf": Surf("surf", ["surf"]),
    }
    if options.before:
        programs["before"] = Nimbra("before", [options.before])
    order = [n for n in programs if n in options.only.split(",") + (["before"] if options.before else [])]
    results = {n: {} for n in order}
    for round_number in range(options.rounds):
        # Alternate: each round starts with the next program.
        turn = order[round_number % len(order):] + order[:round_number % len(order)]
        for name in turn:
            program = programs[name]
            print("round %d: %s" % (round_number + 1, name), file=sys.stderr)
            try:
                measure_start(program, base, results[name])
                if isinstance(program, Nimbra):
                    measure_nimbra(program, base, options.idle, results[name])
                else:
                    measure_peer(program, base, options.idle, results[name])
            finally:
                program.close()
        print_table(results, round_number + 1, options.idle)


if __name__ == "__main__":
    main()
