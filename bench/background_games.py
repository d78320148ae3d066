#!/usr/bin/env python3
"""Games in the background: the hall's memory beside the minimal program, the
frame and timer rates a hidden game gets, and the CPU idle background games
take. Runs under the current X display (scripts/bench-startup --background
wraps it in xvfb-run); starts openbox for minimising when no window manager
runs. Each figure is the median of --runs runs.

Memory: sum of PSS over the process tree with the lobby and the five catalogue
game pages open, the lobby shown, 3 s after the last page loaded; with the
breakdown by process kind. The hall opens them as tabs typed into its address
bar, so each game is shown while it loads. The minimal program is measured
twice: its tabs never shown (the pages load in hidden tabs), and each tab
shown while its page loads, one after the other, as a player opening games
does. A page shown once leaves the engine's two page-sized buffers (its
compositor's output and the copy handed to Qt Quick) in the browser process
while hidden, in both programs; the hall's hidden views also give back their
scene graph's three (render target, depth buffer, page texture), which the
minimal program keeps.

Frames and timers: a probe page served by this script (a canvas redrawn from
requestAnimationFrame, a 16 ms setInterval, both counted and reported to this
script every half second) opened as a sixth game tab. Rates are counted over
--window seconds: probe tab shown (for reference), tab hidden (the lobby
shown), the hall minimised (window manager), and the hall hidden by its boss
key (Alt+X by default, pressed through XTEST like a real key).

CPU: CPU time of the whole process tree (browser, renderers, GPU and utility
processes), in percent of one core, over --cpu-seconds:
  lobby     the hall with only the lobby, shown;
  alone i   the hall with the lobby and game i only, game i the tab shown
            (a fresh hall per run, each game opened, measured and closed
            in turn: "each game alone in the foreground");
  5 hidden  the hall with the lobby shown and the five games in background
            tabs (the memory session).
The games' own cost is that above the lobby: background = 5 hidden - lobby,
foreground = sum over i of (alone i - lobby); the ratio compares the two.
Rates and CPU depend on the machine's load. PSS splits shared library pages
among every process that maps them, so other Qt WebEngine programs running at
the same time lower all figures alike: compare the hall and the minimal
program within one run, not across runs.
"""
import argparse, http.server, os, statistics, subprocess, sys, threading, time, urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hallbench import (Bench, renderer_pss, tree_breakdown, tree_cpu_percent, tree_pss_kb,
                       mappings_kb, wait_for)

PROBE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>probe</title></head>
<body style="margin:0;background:#123"><canvas id="c" width="400" height="400"></canvas>
<script>
"use strict";
const id = new URLSearchParams(location.search).get("id") || "0";
const ctx = document.getElementById("c").getContext("2d");
let frames = 0, ticks = 0, x = 0;
function draw() {
  ++frames;
  x = (x + 3) % 400;
  ctx.fillStyle = "#123"; ctx.fillRect(0, 0, 400, 400);
  ctx.fillStyle = "#fc3"; ctx.fillRect(x, 180, 40, 40);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
setInterval(() => { ++ticks; }, 16);
setInterval(() => {
  fetch("/report?id=" + id + "&frames=" + frames + "&ticks=" + ticks, { cache: "no-store" }).catch(() => {});
}, 500);
</script></body></html>"""


class Probe:
    """The probe page's server and the reports it received, by probe id."""

    def __init__(self):
        self.reports = {}
        self.lock = threading.Lock()
        probe = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                if url.path == '/report':
                    with probe.lock:
                        probe.reports.setdefault(q.get('id'), []).append(
                            (time.time(), int(q.get('frames', 0)), int(q.get('ticks', 0))))
                    body, kind = b'ok', 'text/plain'
                else:
                    body, kind = PROBE.encode(), 'text/html; charset=utf-8'
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Cache-Control', 'no-store')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, pid):
        return f'http://probe{pid}.localhost:{self.port}/probe?id={pid}'

    def last(self, pid, at):
        with self.lock:
            before = [r for r in self.reports.get(pid, []) if r[0] <= at]
        return before[-1] if before else None

    def rates(self, pid, seconds):
        """Frames/s and timer ticks/s over the next `seconds`, from the last
        report before and the last report after; no report meanwhile is 0."""
        start = self.last(pid, time.time())
        time.sleep(seconds)
        end = self.last(pid, time.time())
        if not start or not end or end[0] <= start[0]:
            return 0.0, 0.0
        dt = end[0] - start[0]
        return (end[1] - start[1]) / dt, (end[2] - start[2]) / dt

    def close(self):
        self.server.shutdown()


def start_window_manager(env):
    """openbox on the display unless another window manager holds it; the
    process to stop afterwards, or None."""
    try:
        wm = subprocess.Popen(['openbox'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        return None
    time.sleep(1)
    return wm if wm.poll() is None else None


def window_visible(bench, hall):
    return hall.win in bench.xdotool('search', '--onlyvisible', '--name', 'Kelmo').split()


def memory_and_background(bench, probe, run, args, out):
    hall = bench.start_hall()
    hall.wait_lobby()
    opened = sum(hall.open(g) for g in bench.games)
    hall.key('ctrl+1')
    time.sleep(3)
    out['hall_pss'] = tree_pss_kb(hall.pid)
    out['hall_kinds'] = tree_breakdown(hall.pid)
    out['hall_renderers'] = renderer_pss(hall.pid)
    out['hall_maps'] = mappings_kb(hall.pid)
    out['games_opened'] = opened
    out['cpu_hidden5'] = tree_cpu_percent(hall.pid, args.cpu_seconds)

    pid = str(run)
    hall.open(probe.url(pid))
    wait_for(lambda: probe.last(pid, time.time()), 10)
    time.sleep(args.settle)
    out['shown'] = probe.rates(pid, args.window)
    hall.key('ctrl+1')
    time.sleep(args.settle)
    out['tab_hidden'] = probe.rates(pid, args.window)

    if args.wm:
        bench.xdotool('windowminimize', '--sync', hall.win)
        time.sleep(args.settle)
        minimised = not window_visible(bench, hall)
        out['minimised'] = probe.rates(pid, args.window) if minimised else None
        bench.xdotool('windowactivate', '--sync', hall.win)
        wait_for(lambda: window_visible(bench, hall), 5)
    time.sleep(1)
    bench.xdotool('key', '--clearmodifiers', 'alt+x')
    hidden = wait_for(lambda: not window_visible(bench, hall), 5)
    time.sleep(args.settle)
    out['boss'] = probe.rates(pid, args.window) if hidden else None
    bench.xdotool('key', '--clearmodifiers', 'alt+x')
    wait_for(lambda: window_visible(bench, hall), 5)
    hall.stop()

    for who, show_each in (('mini', False), ('shown', True)):
        m = bench.start_minimal([bench.lobby] + bench.games, show_each)
        time.sleep(3)
        out[who + '_pss'] = tree_pss_kb(m.pid)
        out[who + '_kinds'] = tree_breakdown(m.pid)
        out[who + '_renderers'] = renderer_pss(m.pid)
        out[who + '_maps'] = mappings_kb(m.pid)
        m.terminate()
        m.wait(30)


def foreground_alone(bench, args, out):
    hall = bench.start_hall()
    hall.wait_lobby()
    time.sleep(args.settle)
    out['cpu_lobby'] = tree_cpu_percent(hall.pid, args.cpu_seconds)
    alone = []
    for g in bench.games:
        hall.open(g)
        time.sleep(args.settle)
        alone.append(tree_cpu_percent(hall.pid, args.cpu_seconds))
        hall.key('ctrl+w')
        time.sleep(1)
    out['cpu_alone'] = alone
    hall.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--window', type=float, default=5, help='seconds each rate is counted over')
    ap.add_argument('--cpu-seconds', type=float, default=10)
    ap.add_argument('--settle', type=float, default=2)
    ap.add_argument('--no-cpu', action='store_true', help='skip the foreground-alone sessions')
    ap.add_argument('--detail', action='store_true', help='per-run breakdown and mappings')
    args = ap.parse_args()
    bench = Bench(args.bin)
    probe = Probe()
    wm = start_window_manager(bench.env)
    args.wm = wm is not None or bool(bench.xdotool('getactivewindow').strip())
    runs = []
    try:
        for run in range(args.runs):
            out = {}
            memory_and_background(bench, probe, run, args, out)
            if not args.no_cpu:
                foreground_alone(bench, args, out)
            runs.append(out)
            if args.detail:
                print_detail(run, out)
    finally:
        if wm:
            wm.terminate()
            wm.wait(10)
        probe.close()
        bench.close()
    summary(runs, args)


def mb(kb):
    return f'{kb / 1024:.0f}'


def kinds_line(kinds):
    return ', '.join(f'{k} {mb(kb)}' + (f' x{n}' if n > 1 else '')
                     for k, (kb, n) in sorted(kinds.items(), key=lambda kv: -kv[1][0]))


def print_detail(run, out):
    print(f'run {run + 1}:')
    for who in ('hall', 'mini', 'shown'):
        print(f'  {who}: {mb(out[who + "_pss"])} MB: {kinds_line(out[who + "_kinds"])}')
        print(f'    renderers: {" ".join(mb(kb) for kb in out[who + "_renderers"])}')
        print(f'    browser process by mapping: '
              + ', '.join(f'{name} {mb(kb)}' for name, kb in out[who + '_maps'][:8]))
    sys.stdout.flush()


def summary(runs, args):
    med = statistics.median
    n = len(runs)
    hall = med(r['hall_pss'] for r in runs)
    mini = med(r['mini_pss'] for r in runs)
    shown = med(r['shown_pss'] for r in runs)
    print(f'background games, median of {n} runs '
          f'(rates and CPU vary with the load; '
          f'PSS with other programs sharing the libraries: compare ratios)')
    print(f'  memory, lobby + {min(r["games_opened"] for r in runs)} game tabs, PSS of the tree: '
          f'hall {mb(hall)} MB; minimal program, tabs never shown {mb(mini)} MB (ratio {hall / mini:.2f}), '
          f'each tab shown while it loads {mb(shown)} MB (ratio {hall / shown:.2f})')
    # The run whose hall figure is the median, for the breakdown (MB).
    mid = sorted(runs, key=lambda r: r['hall_pss'])[n // 2]
    print(f'    hall:                   {kinds_line(mid["hall_kinds"])}')
    print(f'    minimal, never shown:   {kinds_line(mid["mini_kinds"])}')
    print(f'    minimal, each shown:    {kinds_line(mid["shown_kinds"])}')

    def rate(key):
        vals = [r.get(key) for r in runs]
        if any(v is None for v in vals):
            return 'not measured (no window manager or the window did not hide)'
        return f'{med(v[0] for v in vals):.0f} frames/s, {med(v[1] for v in vals):.0f} timer ticks/s'

    print(f'  probe game tab shown:          {rate("shown")}')
    print(f'  background tab (tab hidden):   {rate("tab_hidden")}')
    print(f'  hall minimised:                {rate("minimised")}')
    print(f'  hall hidden by the boss key:   {rate("boss")}')
    if 'cpu_lobby' in runs[0]:
        lobby = med(r['cpu_lobby'] for r in runs)
        hidden5 = med(r['cpu_hidden5'] for r in runs)
        alone = [med(r['cpu_alone'][i] for r in runs) for i in range(len(runs[0]['cpu_alone']))]
        background = hidden5 - lobby
        foreground = sum(a - lobby for a in alone)
        print(f'  CPU of the tree (% of one core): lobby only {lobby:.1f}, '
              f'5 games in background tabs {hidden5:.1f}, each game alone in the foreground '
              + ' '.join(f'{a:.1f}' for a in alone))
        print(f'    games above the lobby: background {background:.1f}, foreground alone summed '
              f'{foreground:.1f}, ratio {background / foreground if foreground > 0 else float("nan"):.2f}')


if __name__ == '__main__':
    main()
