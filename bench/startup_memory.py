#!/usr/bin/env python3
"""Start-up time and memory of the hall beside a minimal Qt WebEngine program.

Runs under the current X display (scripts/bench wraps it in xvfb-run). For each
of --runs runs: the hall from process start to its window shown and to the
lobby loaded (ms since main, from the loaded-file hook), and to its exit after
SIGTERM; the minimal program from start to the same page loaded and to its
own exit. Then the memory (sum of PSS over the process tree) with the lobby
and five game tabs open, for both.
"""
import argparse, os, re, signal, statistics, subprocess, sys, tempfile, time

from hallbench import tree_pss_kb, wait_for


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--runs', type=int, default=7)
    args = ap.parse_args()
    env = dict(os.environ)
    if os.getuid() == 0:
        env['QTWEBENGINE_DISABLE_SANDBOX'] = '1'
    env.setdefault('QTWEBENGINE_CHROMIUM_FLAGS', '--disable-gpu')
    work = tempfile.mkdtemp(prefix='kelmo-bench-')
    env['XDG_DATA_HOME'] = os.path.join(work, 'data')
    env['XDG_CONFIG_HOME'] = os.path.join(work, 'config')
    env['KELMO_INSTANCE_BLOCK'] = f'/kelmo-bench-{os.getpid()}'
    # Nobody answers the sign-in dialog: the hall enters as a guest.
    env['KELMO_STARTUP_LOGIN'] = 'guest'

    portal = subprocess.Popen([os.path.join(args.bin, 'kelmo_portal'), '--port', '0'],
                              stdout=subprocess.PIPE, text=True)
    port = int(re.search(r':(\d+)', portal.stdout.readline()).group(1))
    base = f'http://127.0.0.1:{port}'
    config = os.path.join(work, 'portal.ini')
    with open(config, 'w') as f:
        f.write(f'[portal]\nbase={base}\n')
    env['KELMO_PORTAL_CONFIG'] = config
    lobby = f'{base}/lobby/?client'
    # Catalogue game servers, each on its own host name.
    games = [f'http://s{gid}.localhost:{port}/games/{g}/?server={s}' for gid, g, s in
             (('1001001', 'snake', 1), ('2001001', '2048', 1), ('1002001', 'breakout', 1),
              ('1001002', 'snake', 2), ('2001002', '2048', 2))]

    def run_hall(hook, extra=None):
        e = dict(env, KELMO_LOADED_FILE=hook)
        return subprocess.Popen([os.path.join(args.bin, 'KelmoPlazor')], env=e,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def hook_value(hook, prefix):
        try:
            for line in open(hook):
                if line.startswith(prefix):
                    return int(line.split()[-1])
        except OSError:
            pass
        return None

    hall_shown, hall_loaded, hall_exit, mini_loaded, mini_exit = [], [], [], [], []
    for i in range(args.runs):
        hook = os.path.join(work, f'hook-{i}')
        t0 = time.time()
        p = run_hall(hook)
        loaded = wait_for(lambda: hook_value(hook, 'loaded ' + lobby), 60)
        shown = hook_value(hook, 'shown')
        p.send_signal(signal.SIGTERM)
        p.wait(30)
        hall_exit.append((time.time() - t0) * 1000)
        hall_shown.append(shown)
        hall_loaded.append(loaded)

        t0 = time.time()
        m = subprocess.run([os.path.join(args.bin, 'minimal_webengine'), lobby],
                           env=dict(env, MINIMAL_EXIT='1'), capture_output=True, text=True, timeout=60)
        mini_exit.append((time.time() - t0) * 1000)
        mini_loaded.append(int(m.stdout.split()[-1]))

    med = statistics.median
    print(f'start-up, median of {args.runs} runs (ms since main, wall ms to exit):')
    print(f'  hall: window shown {med(hall_shown):.0f}, lobby loaded {med(hall_loaded):.0f}, '
          f'exited {med(hall_exit):.0f}')
    print(f'  minimal program: page loaded {med(mini_loaded):.0f}, exited {med(mini_exit):.0f}')
    print(f'  ratio hall/minimal: page loaded {med(hall_loaded) / med(mini_loaded):.2f}, '
          f'exit {med(hall_exit) / med(mini_exit):.2f}')

    # Memory with the lobby and five game tabs.
    hook = os.path.join(work, 'hook-mem')
    p = run_hall(hook)
    wait_for(lambda: hook_value(hook, 'loaded ' + lobby), 60)
    win = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', 'Kelmo'],
                         capture_output=True, text=True, env=env).stdout.split()[0]
    for g in games:
        # Typed into the address bar as a player would; retried when the
        # keystrokes went astray.
        for _ in range(3):
            subprocess.run(['xdotool', 'windowfocus', '--sync', win], env=env)
            subprocess.run(['xdotool', 'key', '--clearmodifiers', 'ctrl+l'], env=env)
            time.sleep(0.2)
            subprocess.run(['xdotool', 'type', '--delay', '5', g], env=env)
            subprocess.run(['xdotool', 'key', 'Return'], env=env)
            if wait_for(lambda: hook_value(hook, 'loaded ' + g) is not None, 15):
                break
    time.sleep(3)
    hall_pss = tree_pss_kb(p.pid)
    loaded_games = sum(1 for g in games if hook_value(hook, 'loaded ' + g) is not None)
    p.send_signal(signal.SIGTERM)
    p.wait(30)

    m = subprocess.Popen([os.path.join(args.bin, 'minimal_webengine'), lobby] + games, env=env,
                         stdout=subprocess.PIPE, text=True)
    seen = 0
    while seen < 6:
        if m.stdout.readline().startswith('loaded'):
            seen += 1
    time.sleep(3)
    mini_pss = tree_pss_kb(m.pid)
    m.terminate()
    m.wait(30)
    portal.terminate()
    print(f'memory, lobby + {loaded_games} game tabs (sum of PSS over the process tree):')
    print(f'  hall {hall_pss / 1024:.0f} MB, minimal program {mini_pss / 1024:.0f} MB, '
          f'ratio {hall_pss / mini_pss:.2f}')

if __name__ == '__main__':
    main()
