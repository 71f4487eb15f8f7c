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
  video      utime + stime while one 480 x 320 window plays a 30 s 1280 x 720 VP9 clip
             (made with ffmpeg's testsrc2, muted, looped), beside "floor": ffmpeg itself
             decoding the clip in real time and scaling it to 480 x 270 BGRA; a figure
             counts only when two captures of the window a second apart differ
  first page a real multi-file page (Debian's Python policy with its style sheets and
             scripts): start -> a restored window shows its title; and the address typed
             and Return pressed (Nimbra's launcher, a new Chromium window) -> the page's
             load event, told by a beacon the server adds to the page

--before PROGRAM measures a second build of Nimbra (an earlier commit) in the same
rounds, as "before", and adds a Nimbra/before column.
"""
import argparse
import array
import hashlib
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
DOC_DIRECTORY = "/usr/share/doc/python3"
DOC_PAGE = "python-policy.html"
DOC_TITLE = "Debian Python Policy"
VIDEO_PAGE = (b"<!doctype html><html><head><meta charset=utf-8><title>Video</title></head>"
              b"<body style='margin:0;background:#000;overflow:hidden'>"
              b"<video src='/clip.webm' autoplay muted loop style='width:100vw;height:100vh'></video></body></html>")
CLIP = os.path.expanduser("~/.cache/nimbra-compare/testsrc2-1280x720-30s.webm")
PARK = (5, 1075)  # bottom-left corner: on no window of any program
TAG = "NIMBRA_COMPARE_PROGRAM"  # in the environment of every process a program starts
CLK_TCK = os.sysconf("SC_CLK_TCK")
VERBOSE = False  # --by-process: each idle figure split by process, on standard error


# ----- The loopback page ----------------------------------------------------------------

BEACON = b"<script>addEventListener('load', () => fetch('/loaded?' + Date.now()))</script>"
LOADS = []  # monotonic time of each load beacon


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/loaded":
            LOADS.append(time.monotonic())
            return self.reply(204, b"", "text/plain")
        if path == "/video":
            return self.reply(200, VIDEO_PAGE, "text/html; charset=utf-8")
        if path == "/clip.webm":
            return self.reply_file(CLIP, "video/webm")
        if path.startswith("/doc/"):
            name = os.path.normpath(path[len("/doc/"):])
            if name.startswith(".."):
                return self.reply(404, b"", "text/plain")
            full = os.path.join(DOC_DIRECTORY, name)
            if name == DOC_PAGE:
                body = (read(full, "rb") or b"").replace(b"</body>", BEACON + b"</body>")
                return self.reply(200, body, "text/html; charset=utf-8")
            kind = {".css": "text/css", ".js": "text/javascript", ".png": "image/png"}.get(os.path.splitext(name)[1])
            return self.reply_file(full, kind or "application/octet-stream")
        if path.startswith("/favicon"):
            return self.reply(404, b"", "text/plain")
        self.reply(200, PAGE, "text/html; charset=utf-8")

    def reply(self, status, body, kind, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def reply_file(self, path, kind):
        """A file, with the byte ranges media players ask for."""
        data = read(path, "rb")
        if data is None:
            return self.reply(404, b"", "text/plain")
        asked = self.headers.get("Range", "")
        if asked.startswith("bytes="):
            first, _, last = asked[len("bytes="):].partition("-")
            first = int(first or 0)
            last = min(int(last) if last else len(data) - 1, len(data) - 1)
            if first >= len(data):
                return self.reply(416, b"", kind, [("Content-Range", "bytes */%d" % len(data))])
            return self.reply(206, data[first:last + 1], kind,
                              [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data))), ("Accept-Ranges", "bytes")])
        self.reply(200, data, kind, [("Accept-Ranges", "bytes")])

    def log_message(self, *args):
        pass


def serve_page():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d" % server.server_address[1]


def make_clip():
    if os.path.exists(CLIP):
        return
    os.makedirs(os.path.dirname(CLIP), exist_ok=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                    "-t", "30", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1500k",
                    "-an", CLIP + ".part.webm"], check=True)
    os.rename(CLIP + ".part.webm", CLIP)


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
    """xdotool; a search with several conditions needs --all, or any one of them matches."""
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


def capture_digest(window):
    return hashlib.sha1(subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True).stdout).hexdigest()


def frames_advance(window):
    """Two captures of the window a second apart differ."""
    first = capture_digest(window)
    time.sleep(1)
    return first != capture_digest(window)


def wait_for_title(processes, title, start, limit=30.0):
    """Seconds from start until one of the processes shows a window with the title."""
    while time.monotonic() - start < limit:
        for process in processes:
            if xdotool("search", "--all", "--onlyvisible", "--pid", process.pid, "--name", title):
                return time.monotonic() - start
        time.sleep(0.02)
    return None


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

    def video_window(self):
        """The window playing the clip, once shown."""
        found = []

        def shown():
            for process in self.processes:
                found.extend(int(w) for w in xdotool("search", "--all", "--onlyvisible", "--pid", process.pid, "--name", "Video"))
            return bool(found)
        return found[0] if wait_until(shown, 30) else None


class Nimbra(Program):
    def start(self, url):
        self.fresh()
        return self.launch(self.args)

    def restore(self, urls, hide_mode="none", opacity=1.0, video_fill=False):
        """Starts with these windows in the window state, as after a restart."""
        self.fresh()
        directory = os.path.join(self.home, "data", "com.tovrel.nimbra")
        os.makedirs(directory)
        windows = [{"id": i + 1, "url": url, "x": 40 + 500 * (i % 3), "y": 60 + 360 * (i // 3), "width": WIDTH,
                    "height": HEIGHT, "opacity": opacity, "zoom": 1.0, "alwaysOnTop": True, "hideMode": hide_mode}
                   for i, url in enumerate(urls)]
        with open(os.path.join(directory, "window-state.json"), "w") as f:
            json.dump({"version": 1, "windows": windows}, f, separators=(",", ":"))
        if video_fill:
            options = [{"id": i + 1, "clickThrough": False, "translucency": "always", "videoFill": True}
                       for i in range(len(urls))]
            with open(os.path.join(directory, "overlay-options.json"), "w") as f:
                json.dump({"version": 1, "windows": options}, f, separators=(",", ":"))
        return self.launch(self.args)

    def open_windows(self, base, hide_mode):
        self.restore(["%s/page?%d" % (base, i + 1) for i in range(WINDOWS)], hide_mode)
        # The launcher and the five windows.
        return wait_until(lambda: self.window_count() >= WINDOWS + 1, 30)

    def open_video(self, base, opacity=1.0, video_fill=False):
        self.restore(["%s/video" % base], opacity=opacity, video_fill=video_fill)
        return self.video_window()

    def open_restored(self, url):
        return [self.restore([url])]

    def type_address(self, url):
        """The address typed into the launcher's field (Ctrl+K gives it the focus)."""
        self.fresh()
        process = self.launch(self.args)
        mapped, painted = wait_for_start(process)
        if painted is None:
            return False
        time.sleep(2)
        launcher = self.launcher()
        xdotool("windowactivate", "--sync", launcher)
        xdotool("key", "ctrl+k")
        time.sleep(0.5)
        xdotool("type", "--delay", "5", url)
        return True

    def launcher(self):
        found = xdotool("search", "--all", "--onlyvisible", "--pid", self.root, "--name", "^Nimbra$")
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

    def open_video(self, base, opacity=1.0, video_fill=False):
        self.fresh()
        self.launch(self.args + self.flags() + ["--autoplay-policy=no-user-gesture-required", "--app=%s/video" % base])
        return self.video_window()

    def open_restored(self, url):
        self.fresh()
        return [self.launch(self.args + self.flags() + ["--app=" + url])]

    def type_address(self, url):
        """A new browser window (Ctrl+N from the app window) with the address typed into it."""
        process = self.start(url.rsplit("/doc/", 1)[0])
        mapped, painted = wait_for_start(process)
        if painted is None:
            return False
        time.sleep(2)
        window = visible_windows(process.pid)[0]
        xdotool("windowactivate", "--sync", window)
        xdotool("key", "ctrl+n")
        if not wait_until(lambda: len(visible_windows(process.pid)) >= 2, 10):
            return False
        time.sleep(2)
        browser = [w for w in visible_windows(process.pid) if w != window][0]
        xdotool("windowactivate", "--sync", browser)
        xdotool("key", "ctrl+l")
        time.sleep(0.5)
        xdotool("type", "--delay", "5", url)
        return True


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

    def open_video(self, base, opacity=1.0, video_fill=False):
        self.fresh()
        self.launch(self.args + ["%s/video" % base])
        window = self.video_window()
        if window:
            xdotool("windowsize", window, WIDTH, HEIGHT)
        return window

    def open_restored(self, url):
        self.fresh()
        return [self.launch(self.args + [url])]

    type_address = None  # surf asks for an address through dmenu


# ----- The states -----------------------------------------------------------------------

def settle():
    park_pointer()
    time.sleep(5)


def measure_start(program, base, figures):
    process = program.start(base)
    mapped, painted = wait_for_start(process)
    figures.setdefault("start → first window mapped (s)", []).append(mapped)
    figures.setdefault("start → window painted (s)", []).append(painted)
    figures.setdefault("first window shown blank (s)", []).append(
        painted - mapped if painted is not None and mapped is not None else None)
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
    # The pointer passes over each window and away: each one hides. The launcher, in front
    # while it has the focus, steps aside meanwhile and comes back.
    launcher = nimbra.launcher()
    xdotool("windowminimize", launcher)
    time.sleep(1)
    for i in range(WINDOWS):
        xdotool("mousemove", 40 + 500 * (i % 3) + WIDTH // 2, 60 + 360 * (i // 3) + HEIGHT // 2)
        time.sleep(0.4)
        park_pointer()
        time.sleep(0.4)
    if not wait_until(lambda: nimbra.window_count() == 0, 10):
        print("  nimbra: %d windows still shown" % nimbra.window_count(), file=sys.stderr)
    xdotool("windowactivate", launcher)
    wait_until(lambda: nimbra.launcher() is not None, 10)
    settle()
    cpu("idle CPU, hide mode leave, all hidden (%)")
    xdotool("windowminimize", nimbra.launcher())
    settle()
    cpu("idle CPU, launcher minimised, hide mode leave, all hidden (%)")
    nimbra.close()


VIDEO_ROWS = {
    "video playing, 1 window (CPU %)": {},
    "video playing, opacity 0.7 (CPU %)": {"opacity": 0.7},
    "video playing, video fill on (CPU %)": {"video_fill": True},
}


def measure_video(program, base, seconds, figures):
    for row, options in VIDEO_ROWS.items():
        if options and not isinstance(program, Nimbra):
            continue
        window = program.open_video(base, **options)
        if window is None:
            print("  %s: no video window" % program.name, file=sys.stderr)
        else:
            park_pointer()
            time.sleep(4)
            if frames_advance(window):
                figures.setdefault(row, []).append(idle_cpu(program.root, program.name, seconds, row))
            else:
                print("  %s: %s: the picture does not change" % (program.name, row), file=sys.stderr)
        program.close()


def measure_floor(seconds, figures):
    """ffmpeg decoding the clip in real time and scaling it to the video's size in the window."""
    process = subprocess.Popen(["ffmpeg", "-loglevel", "quiet", "-re", "-stream_loop", "-1", "-i", CLIP, "-vf",
                                "scale=480:270,format=bgra", "-f", "null", "-"], env=dict(os.environ, **{TAG: "floor"}))
    time.sleep(4)
    figures.setdefault("video playing, 1 window (CPU %)", []).append(idle_cpu(process.pid, "floor", seconds, "floor"))
    stop(process)


def measure_first_page(program, base, figures):
    url = "%s/doc/%s" % (base, DOC_PAGE)
    start = time.monotonic()
    processes = program.open_restored(url)
    figures.setdefault("start → restored window shows the page's title (s)", []).append(
        wait_for_title(processes, DOC_TITLE, start))
    program.close()
    if program.type_address is None:
        return
    if program.type_address(url):
        # Return once the typing is shown, so the row times opening the page alone.
        time.sleep(2)
        del LOADS[:]
        pressed = time.monotonic()
        xdotool("key", "Return")
        if wait_until(lambda: LOADS, 30):
            figures.setdefault("address + Return → the page's load event (s)", []).append(LOADS[0] - pressed)
        else:
            print("  %s: the typed address did not load" % program.name, file=sys.stderr)
    else:
        print("  %s: no window to type the address into" % program.name, file=sys.stderr)
    program.close()


ROWS = [
    "idle CPU, 5 windows, launcher open, hide mode none (%)",
    "idle CPU, hide mode leave, windows shown, pointer never inside (%)",
    "idle CPU, hide mode leave, all hidden (%)",
    "idle CPU, launcher minimised, hide mode none (%)",
    "idle CPU, launcher minimised, hide mode leave, all hidden (%)",
    "memory, 5 windows (PSS, MB)",
    "start → first window mapped (s)",
    "start → window painted (s)",
    "first window shown blank (s)",
    "start → restored window shows the page's title (s)",
    "address + Return → the page's load event (s)",
    *VIDEO_ROWS,
]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def print_table(results, rounds, seconds, video_seconds):
    names = list(results)
    print("\nmedian of %d rounds, programs alternating; CPU over %d s idle, %d s of video, as %% of one core"
          % (rounds, seconds, video_seconds))
    print("%-66s" % "" + "".join("%12s" % n for n in names) + "%14s" % "Nimbra/Chr." +
          ("%14s" % "Nimbra/before" if "before" in results else ""))
    for row in ROWS:
        if not any(results[n].get(row) for n in names):
            continue
        cells = [median(results[n].get(row, [])) for n in names]
        line = "%-66s" % row + "".join("%12s" % ("" if c is None else "%.2f" % c) for c in cells)
        # Every idle state of Nimbra against Chromium's one idle state, every video state
        # against Chromium's one video state.
        reference = ROWS[0] if row.startswith("idle CPU") else next(iter(VIDEO_ROWS)) if row in VIDEO_ROWS else row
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
    parser.add_argument("--video", type=int, default=20, help="seconds of each video CPU figure")
    parser.add_argument("--states", default="start,idle,video,page", help="which of start,idle,video,page")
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
    states = options.states.split(",")
    results = {n: {} for n in order}
    if "video" in states:
        make_clip()
        results["floor"] = {}
    for round_number in range(options.rounds):
        # Alternate: each round starts with the next program.
        turn = order[round_number % len(order):] + order[:round_number % len(order)]
        for name in turn:
            program = programs[name]
            print("round %d: %s" % (round_number + 1, name), file=sys.stderr)
            try:
                if "start" in states:
                    measure_start(program, base, results[name])
                if "idle" in states and isinstance(program, Nimbra):
                    measure_nimbra(program, base, options.idle, results[name])
                elif "idle" in states:
                    measure_peer(program, base, options.idle, results[name])
                if "page" in states:
                    measure_first_page(program, base, results[name])
                if "video" in states:
                    measure_video(program, base, options.video, results[name])
            finally:
                program.close()
        if "video" in states:
            measure_floor(options.video, results["floor"])
        print_table(results, round_number + 1, options.idle, options.video)


if __name__ == "__main__":
    main()
