"""What the hall's benchmarks share: the portal and a private data folder,
starting the hall and driving it through the X display, the minimal program,
and reading the memory and CPU time of a process tree from /proc."""
import os, re, signal, subprocess, tempfile, time

# Catalogue game servers, each on its own host name.
GAMES = (('1001001', 'snake', 1), ('2001001', '2048', 1), ('1002001', 'breakout', 1),
         ('1001002', 'snake', 2), ('2001002', '2048', 2))


def wait_for(pred, timeout, step=0.02):
    end = time.time() + timeout
    while time.time() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return None


def process_tree(root):
    """The root and every descendant alive now."""
    children = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open(f'/proc/{pid}/stat') as f:
                ppid = int(f.read().rsplit(')', 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(pid))
        except OSError:
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo += children.get(pid, [])
    return out


def pss_kb(pid):
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            m = re.search(r'^Pss:\s+(\d+) kB', f.read(), re.M)
            return int(m.group(1)) if m else 0
    except OSError:
        return 0


def tree_pss_kb(root):
    return sum(pss_kb(pid) for pid in process_tree(root))


def _type_of(pid):
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as f:
            args = f.read().split(b'\0')
    except OSError:
        return None
    for a in args:
        if a.startswith(b'--type='):
            kind = a[7:].decode()
            for b in args:
                if b.startswith(b'--utility-sub-type='):
                    kind += ':' + b[19:].decode().rsplit('.', 1)[-1]
            return kind
    return ''


def _parent(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return int(f.read().rsplit(')', 1)[1].split()[1])
    except OSError:
        return 0


def process_kind(pid, root):
    """browser, zygote, renderer (forked by the zygote, so it keeps the
    zygote's command line), gpu-process, utility:<service>."""
    if pid == root:
        return 'browser'
    kind = _type_of(pid)
    if kind == 'zygote' and _type_of(_parent(pid)) == 'zygote':
        return 'renderer'
    return kind or '?'


def tree_breakdown(root):
    """PSS in kB and process count by kind."""
    kinds = {}
    for pid in process_tree(root):
        kind = process_kind(pid, root)
        kb, n = kinds.get(kind, (0, 0))
        kinds[kind] = (kb + pss_kb(pid), n + 1)
    return kinds


def renderer_pss(root):
    """Each renderer's PSS in kB, largest first."""
    return sorted((pss_kb(pid) for pid in process_tree(root)
                   if process_kind(pid, root) == 'renderer'), reverse=True)


def mappings_kb(pid, top=12):
    """The process's PSS by mapping name ([heap], anonymous, each library),
    largest first."""
    sums, name = {}, None
    try:
        with open(f'/proc/{pid}/smaps') as f:
            for line in f:
                if re.match(r'^[0-9a-f]+-[0-9a-f]+ ', line):
                    parts = line.split(None, 5)
                    name = parts[5].strip() if len(parts) > 5 else '[anon]'
                    name = os.path.basename(name) if name.startswith('/') else name
                elif line.startswith('Pss:'):
                    sums[name] = sums.get(name, 0) + int(line.split()[1])
    except OSError:
        pass
    return sorted(sums.items(), key=lambda kv: -kv[1])[:top]


def tree_cpu_ticks(root):
    """CPU time (user + system, clock ticks) of every process of the tree,
    by pid."""
    out = {}
    for pid in process_tree(root):
        try:
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            out[pid] = int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return out


def tree_cpu_percent(root, seconds):
    """CPU of the whole tree over the next `seconds`, in percent of one core.
    Processes that start meanwhile count from zero; those that end are lost."""
    hz = os.sysconf('SC_CLK_TCK')
    before = tree_cpu_ticks(root)
    t0 = time.time()
    time.sleep(seconds)
    after = tree_cpu_ticks(root)
    wall = time.time() - t0
    used = sum(t - before.get(pid, 0) for pid, t in after.items())
    return 100.0 * used / hz / wall


class Bench:
    """The portal, a private data folder, and the environment for the hall
    and the minimal program."""

    def __init__(self, bindir):
        self.bin = bindir
        env = dict(os.environ)
        if os.getuid() == 0:
            env['QTWEBENGINE_DISABLE_SANDBOX'] = '1'
        env.setdefault('QTWEBENGINE_CHROMIUM_FLAGS', '--disable-gpu')
        self.work = tempfile.mkdtemp(prefix='kelmo-bench-')
        env['XDG_DATA_HOME'] = os.path.join(self.work, 'data')
        env['XDG_CONFIG_HOME'] = os.path.join(self.work, 'config')
        env['KELMO_INSTANCE_BLOCK'] = f'/kelmo-bench-{os.getpid()}'
        # Nobody answers the sign-in dialog: the hall enters as a guest.
        env['KELMO_STARTUP_LOGIN'] = 'guest'
        self.portal = subprocess.Popen([os.path.join(bindir, 'kelmo_portal'), '--port', '0'],
                                       stdout=subprocess.PIPE, text=True)
        self.port = int(re.search(r':(\d+)', self.portal.stdout.readline()).group(1))
        self.base = f'http://127.0.0.1:{self.port}'
        config = os.path.join(self.work, 'portal.ini')
        with open(config, 'w') as f:
            f.write(f'[portal]\nbase={self.base}\n')
        env['KELMO_PORTAL_CONFIG'] = config
        self.env = env
        self.lobby = f'{self.base}/lobby/?client'
        self.games = [f'http://s{gid}.localhost:{self.port}/games/{g}/?server={s}' for gid, g, s in GAMES]
        self.serial = 0

    def close(self):
        self.portal.terminate()
        self.portal.wait(10)

    def start_hall(self):
        self.serial += 1
        return Hall(self, os.path.join(self.work, f'hook-{self.serial}'))

    def start_minimal(self, urls, show_each=False):
        """The minimal program with the pages as tabs, once every page loaded;
        with show_each, each page is the tab shown while it loads."""
        env = dict(self.env, MINIMAL_SHOW_EACH='1' if show_each else '0')
        m = subprocess.Popen([os.path.join(self.bin, 'minimal_webengine')] + urls, env=env,
                             stdout=subprocess.PIPE, text=True)
        seen = 0
        while seen < len(urls):
            if m.stdout.readline().startswith('loaded'):
                seen += 1
        return m

    def xdotool(self, *args):
        return subprocess.run(['xdotool', *args], capture_output=True, text=True, env=self.env).stdout


class Hall:
    """One hall process, driven as a player would: keys and the address bar."""

    def __init__(self, bench, hook):
        self.bench, self.hook = bench, hook
        self.proc = subprocess.Popen([os.path.join(bench.bin, 'KelmoPlazor')],
                                     env=dict(bench.env, KELMO_LOADED_FILE=hook),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid
        self.win = None

    def hook_value(self, prefix):
        try:
            for line in open(self.hook):
                if line.startswith(prefix):
                    return int(line.split()[-1])
        except OSError:
            pass
        return None

    def loaded_count(self, url):
        try:
            return sum(1 for line in open(self.hook) if line.startswith('loaded ' + url + ' '))
        except OSError:
            return 0

    def wait_lobby(self, timeout=60):
        v = wait_for(lambda: self.hook_value('loaded ' + self.bench.lobby), timeout)
        out = self.bench.xdotool('search', '--sync', '--onlyvisible', '--name', 'Kelmo').split()
        self.win = out[0] if out else None
        return v

    def key(self, *keys):
        self.bench.xdotool('windowfocus', '--sync', self.win)
        self.bench.xdotool('key', '--clearmodifiers', *keys)

    def open(self, url, timeout=15):
        """Typed into the address bar as a player would; retried when the
        keystrokes went astray."""
        before = self.loaded_count(url)
        for _ in range(3):
            self.key('ctrl+l')
            time.sleep(0.2)
            self.bench.xdotool('type', '--delay', '5', url)
            self.bench.xdotool('key', 'Return')
            if wait_for(lambda: self.loaded_count(url) > before, timeout):
                return True
        return False

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
