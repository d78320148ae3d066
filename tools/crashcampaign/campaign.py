#!/usr/bin/env python3
"""Kills the real hall in the middle of its exit save, many times over, and
checks after every round that each data file parses and is whole: either the
version from before the run or the one a clean exit writes.

Started by scripts/crash-campaign, which builds the programs and provides an
X display. Usage: campaign.py --bin DIR --rounds N [--work DIR] [--seed S]
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET

# Every file the hall keeps in its data folder; any other file that a clean
# run leaves at the top of the folder is checked as well.
DATA_FILES = ["setting.xml", "account.xml", "menucache.xml", "favor.xml",
              "active.xml", "icons.xml", "clearedcookies.xml"]
# Written by the settings dialog and at sign-out, never on the way out of a
# SIGTERM: these must come through every round unchanged.
UNTOUCHED_AT_EXIT = {"setting.xml", "clearedcookies.xml"}
# The template makes each of these differ from what the exit writes.
CHANGED_AT_EXIT = [n for n in DATA_FILES if n not in UNTOUCHED_AT_EXIT]
# Entries written from a hash: the order changes from run to run.
UNORDERED = {"icons.xml"}
# What QSaveFile leaves beside a target when the process dies mid-save.
TEMP_RE = re.compile(r"^(?P<target>.+)\.[A-Za-z0-9]{6}$")

BOGUS_GAME = "crash-campaign-gone"


def encipher(password):
    """The saved-account password form: RC4 keyed with the MD5 of nothing."""
    import hashlib
    key = hashlib.md5(b"").digest()
    S = list(range(256))
    j = 0
    for i in range(256):
        j = (j + S[i] + key[i % len(key)]) % 256
        S[i], S[j] = S[j], S[i]
    i = j = 0
    out = bytearray()
    for byte in password.encode():
        i = (i + 1) % 256
        j = (j + S[i]) % 256
        S[i], S[j] = S[j], S[i]
        out.append(byte ^ S[(S[i] + S[j]) % 256])
    return out.hex()


# --- inotify, for the moment the exit save starts ----------------------------

IN_CREATE = 0x100
IN_MOVED_TO = 0x80


class Inotify:
    def __init__(self, folder):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        wd = libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MOVED_TO)
        if wd < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")

    def events(self, timeout):
        """(mask, name, monotonic time) of what arrives within timeout."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        now = time.monotonic()
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return []
        out = []
        offset = 0
        while offset + 16 <= len(data):
            _wd, mask, _cookie, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
            out.append((mask, name, now))
            offset += 16 + length
        return out

    def close(self):
        os.close(self.fd)


# --- files -------------------------------------------------------------------

def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def canonical(data, unordered):
    """The parsed tree as a comparable value; children sorted when the
    writer's order carries no meaning."""
    def walk(e):
        kids = [walk(c) for c in e]
        if unordered:
            kids.sort()
        return (e.tag, tuple(sorted(e.attrib.items())), (e.text or "").strip(), tuple(kids))
    return walk(ET.fromstring(data))


def parses(data):
    try:
        ET.fromstring(data)
        return True
    except ET.ParseError:
        return False


def same(name, a, b):
    if a is None or b is None:
        return a is b
    if a == b:
        return True
    if name in UNORDERED:
        try:
            return canonical(a, True) == canonical(b, True)
        except ET.ParseError:
            return False
    return False


def top_files(folder):
    out = set()
    for entry in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, entry)) and not TEMP_RE.match(entry):
            out.add(entry)
    return out


def snapshot(folder, names):
    return {name: read(os.path.join(folder, name)) for name in names}


# --- the hall ----------------------------------------------------------------

class Campaign:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.abspath(args.bin)
        self.work = args.work or tempfile.mkdtemp(prefix="kelmo-crash.")
        os.makedirs(self.work, exist_ok=True)
        self.rng = random.Random(args.seed)
        self.block = "/kelmo-crash-" + uuid.uuid4().hex
        self.portal = None
        self.current = None
        self.base_url = None
        self.template = os.path.join(self.work, "template")
        self.old = {}
        self.new = {}
        self.files = list(DATA_FILES)
        # Files whose clean-exit version differs from run to run: any
        # version that parses is accepted for them, and reported.
        self.unstable = set()
        self.exit_time = 0.0

    # The portal runs once for the whole campaign.
    def start_portal(self):
        log = open(os.path.join(self.work, "portal.log"), "w+b")
        self.portal = subprocess.Popen([os.path.join(self.bin, "kelmo_portal"), "--port", "0"],
                                       stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            log.seek(0)
            m = re.search(rb"listening on (http://127\.0\.0\.1:\d+)", log.read())
            if m:
                self.base_url = m.group(1).decode()
                break
            time.sleep(0.1)
        if not self.base_url:
            raise SystemExit("the portal did not start")
        config = os.path.join(self.work, "portal.ini")
        with open(config, "w") as f:
            f.write("[portal]\nbase=%s\n" % self.base_url)
        self.portal_config = config

    def stop_portal(self):
        if self.portal:
            self.portal.terminate()
            self.portal.wait(10)

    def env(self, home):
        env = dict(os.environ)
        env.update({
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "KELMO_PORTAL_CONFIG": self.portal_config,
            "KELMO_LOADED_FILE": os.path.join(home, "loaded"),
            "KELMO_STARTUP_LOGIN": "guest",
            "KELMO_INSTANCE_BLOCK": self.block,
        })
        env.pop("QT_QPA_PLATFORM", None)
        # As the tests run it: no GPU process, nothing fetched on the side.
        env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS",
                       "--disable-gpu --disable-background-networking --disable-component-update")
        return env

    def folder(self, home):
        return os.path.join(home, "data", "Kelmo", "Plazor")

    def unlink_block(self):
        # The block and the lock file that guards claiming its slots.
        for suffix in ("", ".lock"):
            try:
                os.unlink("/dev/shm" + self.block + suffix)
            except FileNotFoundError:
                pass

    def start_hall(self, home):
        # Slots are never freed by the hall: a fresh block each round.
        self.unlink_block()
        out = open(os.path.join(home, "hall.log"), "wb")
        self.current = subprocess.Popen([os.path.join(self.bin, "KelmoPlazor")], env=self.env(home),
                                        stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        return self.current

    def wait_lobby(self, hall, home, timeout=90):
        loaded = os.path.join(home, "loaded")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if hall.poll() is not None:
                return False
            data = read(loaded) or b""
            if b"/lobby/" in data:
                return True
            time.sleep(0.05)
        return False

    def reap(self, hall):
        # The web engine's helpers live in the hall's own session.
        try:
            os.killpg(hall.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        hall.wait()

    def fresh_home(self, tag):
        home = os.path.join(self.work, tag)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        return home

    # A first run against an empty folder: the portal's catalogue, the icon
    # cache and the web engine's storage, from which the old files are made.
    def warm_up(self):
        home = self.fresh_home("warm")
        hall = self.start_hall(home)
        if not self.wait_lobby(hall, home):
            self.reap(hall)
            raise SystemExit("warm-up: the lobby did not load (see %s/hall.log)" % home)
        folder = self.folder(home)
        # Let the icon downloads settle so no round downloads any more.
        imgs = os.path.join(folder, "ImgCache")
        last, stable = -1, 0
        deadline = time.monotonic() + 60
        while stable < 20 and time.monotonic() < deadline:
            n = len(os.listdir(imgs)) if os.path.isdir(imgs) else 0
            stable = stable + 1 if n == last and n > 0 else 0
            last = n
            time.sleep(0.1)
        hall.send_signal(signal.SIGTERM)
        try:
            code = hall.wait(60)
        except subprocess.TimeoutExpired:
            self.reap(hall)
            raise SystemExit("warm-up: the hall did not exit after SIGTERM")
        self.reap(hall)
        if code != 0:
            raise SystemExit("warm-up: exit code %s" % code)
        return folder

    def make_template(self, warm):
        shutil.rmtree(self.template, ignore_errors=True)
        shutil.copytree(warm, self.template, symlinks=True)
        t = self.template
        catalogue = read(os.path.join(warm, "menucache.xml"))
        ids = re.findall(rb'<game\b[^>]*\bid="([^"]+)"', catalogue or b"")
        if len(ids) < 4:
            ids = re.findall(rb"<id>([^<]+)</id>", catalogue or b"")
        ids = [i.decode() for i in ids]
        if len(ids) < 4:
            raise SystemExit("warm-up: the catalogue cache holds fewer than 4 games")
        # Every file differs from what the hall will write, so that every
        # save is a change: a game the catalogue lost, names in other case,
        # an icon entry without a file, a catalogue the portal replaces.
        files = {}
        # The numbers of players differ from the portal's: the portal's
        # answer replaces this copy however early or late it arrives.
        older = re.sub(rb'onlines="\d+"', b'onlines="1"', catalogue)
        if older == catalogue:
            raise SystemExit("warm-up: the catalogue has no onlines to change")
        files["menucache.xml"] = older
        fav = [ids[0], ids[2], BOGUS_GAME]
        files["favor.xml"] = ("<mygames>" + "".join(
            '<mygame id="%s">%s</mygame>' % (g, g) for g in fav) + "</mygames>").encode()
        act = [(ids[1], 3), (ids[2], 1), (ids[3], 12), (BOGUS_GAME, 5)]
        files["active.xml"] = ("<mygames>\n" + "".join(
            '  <mygame actives="%d">%s</mygame>\n' % (n, g) for g, n in act) + "</mygames>\n").encode()
        # Passwords as the hall enciphers them, in upper-case hex, which the
        # hall reads and writes back in lower case.
        files["account.xml"] = (
            "<accounts>\n"
            "  <account><username>Alice</username><password>%s</password><autologin>0</autologin></account>\n"
            "  <account username=\"BOB\" password=\"%s\" autologin=\"0\"/>\n"
            "  <account><username>carol</username><autologin>0</autologin></account>\n"
            "</accounts>\n" % (encipher("s3cret").upper(), encipher("hunter2").upper())).encode()
        icons = read(os.path.join(warm, "icons.xml")) or b"<icons/>"
        files["icons.xml"] = icons.replace(
            b"</icons>", b'<icon file="" cached="1">http://127.0.0.1:1/never.png</icon></icons>', 1)
        if files["icons.xml"] == icons:
            files["icons.xml"] = b'<icons><icon file="" cached="1">http://127.0.0.1:1/never.png</icon></icons>'
        files["setting.xml"] = (
            "<setting><autoStart>0</autoStart><autoLogoIn>0</autoLogoIn><SilenceMode>1</SilenceMode>"
            "<CloseHide>0</CloseHide><MaxActives>7</MaxActives><ShowCloseDlg>1</ShowCloseDlg>"
            "<skin><id>Default</id><hue>20</hue><saturation>-10</saturation><brightness>5</brightness></skin>"
            "<KeepGamesRunning>1</KeepGamesRunning></setting>").encode()
        files["clearedcookies.xml"] = (
            "<cookies><cookie>passportSession\t127.0.0.1\t/</cookie>"
            "<cookie>nick\t.example.invalid\t/</cookie></cookies>").encode()
        for name, data in files.items():
            with open(os.path.join(t, name), "wb") as f:
                f.write(data)
        os.chmod(os.path.join(t, "account.xml"), 0o600)
        self.files = sorted(set(DATA_FILES) | top_files(t))
        self.old = snapshot(t, self.files)
        for name, data in self.old.items():
            if data is None or not parses(data):
                raise SystemExit("template: %s does not parse" % name)

    def prepare_round(self, tag):
        home = self.fresh_home(tag)
        os.makedirs(os.path.join(home, "data", "Kelmo"))
        shutil.copytree(self.template, self.folder(home), symlinks=True)
        os.chmod(self.folder(home), 0o700)
        return home

    # One run: start, lobby, SIGTERM, and SIGKILL after `kill_plan` (None:
    # let it finish). Returns timings and what happened.
    def run_round(self, tag, kill_plan=None):
        home = self.prepare_round(tag)
        folder = self.folder(home)
        hall = self.start_hall(home)
        if not self.wait_lobby(hall, home):
            self.reap(hall)
            return {"home": home, "error": "the lobby did not load"}
        # The catalogue answer comes before the lobby finishes; a moment more
        # lets the tree take it.
        time.sleep(0.2)
        watch = Inotify(folder)
        result = {"home": home, "killed": False}
        t0 = time.monotonic()
        hall.send_signal(signal.SIGTERM)
        # A file is complete once its name holds the new version: renamed
        # over the old one, or linked in under its own name when there was
        # none (QSaveFile writes an unnamed file first, so a write in progress
        # shows no name at all).
        done = []
        timeline = []
        kill_at = None
        if kill_plan and kill_plan[0] == "after-term":
            kill_at = t0 + kill_plan[1]
        deadline = t0 + 60
        while hall.poll() is None and time.monotonic() < deadline:
            timeout = 0.05
            if kill_at is not None:
                timeout = max(0.0, min(timeout, kill_at - time.monotonic()))
            for mask, name, when in watch.events(timeout):
                if name in self.files and mask & (IN_MOVED_TO | IN_CREATE):
                    done.append(when)
                    timeline.append("%.1f %s" % ((when - t0) * 1000, name))
                    if kill_plan and kill_plan[0] == "after-file" and len(done) == kill_plan[1]:
                        kill_at = when + kill_plan[2]
                elif mask & IN_CREATE and TEMP_RE.match(name):
                    timeline.append("%.1f +%s" % ((when - t0) * 1000, name))
            if kill_at is not None and time.monotonic() >= kill_at and hall.poll() is None:
                hall.send_signal(signal.SIGKILL)
                result["killed"] = True
                result["kill_after"] = time.monotonic() - t0
                break
        watch.close()
        if hall.poll() is None and not result["killed"]:
            result["error"] = "the hall did not exit within 60 s of SIGTERM"
        try:
            code = hall.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        self.reap(hall)
        result["code"] = code
        result["exit"] = time.monotonic() - t0
        if done:
            result["save_start"] = done[0] - t0
            result["save_len"] = done[-1] - done[0]
        # Time from SIGTERM to the first complete file, then between files.
        result["gaps"] = [d - p for p, d in zip([t0] + done, done)]
        result["timeline"] = timeline
        return result

    def check(self, home, expect_new):
        """Problems with the folder after a round; the new/old tally."""
        folder = self.folder(home)
        problems = []
        states = {}
        for name in self.files:
            data = read(os.path.join(folder, name))
            old, new = self.old[name], self.new.get(name)
            if data is None:
                if old is None:
                    states[name] = "old"
                elif new is None:
                    states[name] = "new"
                else:
                    problems.append("%s is missing" % name)
                continue
            if not parses(data):
                problems.append("%s does not parse (%d bytes)" % (name, len(data)))
                continue
            if same(name, data, old):
                states[name] = "old"
            elif new is not None and same(name, data, new):
                states[name] = "new"
            elif name in self.unstable:
                states[name] = "new"
            else:
                problems.append("%s is neither the old nor the new version" % name)
            if expect_new and name in CHANGED_AT_EXIT and states.get(name) != "new":
                problems.append("%s was not saved by a clean exit" % name)
        if os.stat(os.path.join(folder, "account.xml")).st_mode & 0o077:
            problems.append("account.xml is readable by others")
        leftovers = []
        for entry in os.listdir(folder):
            if entry in self.files or os.path.isdir(os.path.join(folder, entry)):
                continue
            m = TEMP_RE.match(entry)
            if m and m.group("target") in self.files:
                leftovers.append(entry)
            else:
                problems.append("unexpected file %s" % entry)
        return problems, states, leftovers

    def run(self):
        self.start_portal()
        try:
            return self.campaign()
        finally:
            if self.current is not None and self.current.poll() is None:
                self.reap(self.current)
            self.stop_portal()
            self.unlink_block()

    def campaign(self):
        a = self.args
        print("work folder %s, portal %s, seed %s" % (self.work, self.base_url, a.seed), flush=True)
        warm = self.warm_up()
        self.make_template(warm)
        # Clean rounds: the first gives the new versions, the others prove
        # them repeatable and measure the exit and its save.
        saves, exits, gaps = [], [], []
        for i in range(a.clean):
            r = self.run_round("clean-%d" % i)
            if r.get("error") or r["code"] != 0:
                raise SystemExit("clean round %d: %s (exit code %s)" % (i, r.get("error"), r.get("code")))
            folder = self.folder(r["home"])
            if i == 0:
                self.files = sorted(set(self.files) | top_files(folder))
                for name in self.files:
                    self.old.setdefault(name, None)
                self.new = snapshot(folder, self.files)
                for name in CHANGED_AT_EXIT:
                    if same(name, self.new[name], self.old[name]):
                        raise SystemExit("clean round: %s was not changed by the save" % name)
                extra = [n for n in self.files if n not in DATA_FILES]
                if extra:
                    print("also checked: %s" % ", ".join(extra), flush=True)
            else:
                after = snapshot(folder, self.files)
                for name in self.files:
                    if not same(name, after[name], self.new[name]) and name not in self.unstable:
                        if name in CHANGED_AT_EXIT:
                            raise SystemExit("clean round %d: %s differs from the first clean round" % (i, name))
                        self.unstable.add(name)
                        print("%s differs between clean exits: any version that parses counts as new" % name,
                              flush=True)
            problems, _, leftovers = self.check(r["home"], True)
            if problems or leftovers:
                raise SystemExit("clean round %d: %s %s" % (i, problems, leftovers))
            if "save_len" not in r:
                raise SystemExit("clean round %d: no save seen" % i)
            saves.append(r["save_len"])
            gaps.append(r["gaps"])
            if a.verbose:
                print("  " + ", ".join(r["timeline"]), flush=True)
            exits.append(r["exit"])
            print("clean round %d: exit %.3f s, save starts at %.3f s and takes %.1f ms"
                  % (i, r["exit"], r["save_start"], r["save_len"] * 1000), flush=True)
            shutil.rmtree(r["home"], ignore_errors=True)
        # A kill aimed at the save picks one of the files it writes and a
        # moment between the previous file's completion (SIGTERM for the
        # first) and, at the latest, half as long again as the longest such
        # gap measured: that file's writing and commit. The rest fall
        # anywhere in the exit.
        self.saved_files = min(len(g) for g in gaps)
        self.gap_limits = [max(g[k] for g in gaps) * 1.5 + 0.0005 for k in range(self.saved_files)]
        self.exit_time = max(exits)
        print("kill windows: %d files saved; after the previous file 0..%s ms; over the exit 0..%.3f s after SIGTERM"
              % (self.saved_files, "/".join("%.1f" % (x * 1000) for x in self.gap_limits), self.exit_time),
              flush=True)

        tally = {"rounds": 0, "failed": 0, "killed": 0, "mixed": 0, "all-old": 0, "all-new": 0,
                 "leftovers": 0, "errors": 0}
        started = time.monotonic()
        for i in range(a.rounds):
            # Two thirds aimed at the files of the save, the rest anywhere in
            # the exit.
            if self.rng.random() < 2 / 3:
                k = self.rng.randrange(self.saved_files)
                delay = self.rng.uniform(0, self.gap_limits[k])
                plan = ("after-term", delay) if k == 0 else ("after-file", k, delay)
            else:
                plan = ("after-term", self.rng.uniform(0, self.exit_time))
            r = self.run_round("round", plan)
            tally["rounds"] += 1
            if r.get("error"):
                tally["errors"] += 1
                print("round %d: %s" % (i, r["error"]), flush=True)
                keep = os.path.join(self.work, "error-%d" % i)
                shutil.rmtree(keep, ignore_errors=True)
                shutil.move(r["home"], keep)
                continue
            problems, states, leftovers = self.check(r["home"], False)
            if not r["killed"] and r["code"] != 0:
                problems.append("exit code %s without a kill" % r["code"])
            tally["killed"] += r["killed"]
            written = [states.get(n) for n in CHANGED_AT_EXIT]
            if "old" in written and "new" in written:
                tally["mixed"] += 1
            elif written and all(s == "old" for s in written):
                tally["all-old"] += 1
            elif written and all(s == "new" for s in written):
                tally["all-new"] += 1
            tally["leftovers"] += bool(leftovers)
            line = "round %d: %s %.1f ms%s -> %s%s" % (
                i, plan[0] if plan[0] != "after-file" else "after file %d +" % plan[1], plan[-1] * 1000,
                "" if r["killed"] else " (exited first)",
                " ".join("%s=%s" % (n.split(".")[0], states.get(n, "?")) for n in CHANGED_AT_EXIT),
                (" leftovers: " + ",".join(sorted(leftovers))) if leftovers else "")
            if problems:
                tally["failed"] += 1
                keep = os.path.join(self.work, "failed-%d" % i)
                shutil.rmtree(keep, ignore_errors=True)
                shutil.move(r["home"], keep)
                print(line + "\n  FAILED: " + "; ".join(problems) + " (kept in %s)" % keep, flush=True)
            elif a.verbose or i % 25 == 0:
                print(line, flush=True)
            if a.minutes and time.monotonic() - started > a.minutes * 60:
                print("time limit of %s minutes reached" % a.minutes, flush=True)
                break
        elapsed = time.monotonic() - started
        print("\n%d rounds in %.0f s (%.1f s a round): %d killed during the exit, %d left old and new files "
              "side by side, %d all old, %d all new; %d left a temporary file; %d errors; %d FAILED"
              % (tally["rounds"], elapsed, elapsed / max(1, tally["rounds"]), tally["killed"], tally["mixed"],
                 tally["all-old"], tally["all-new"], tally["leftovers"], tally["errors"], tally["failed"]),
              flush=True)
        return 1 if tally["failed"] or tally["errors"] else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True, help="folder with KelmoPlazor and kelmo_portal")
    p.add_argument("--rounds", type=int, default=1000)
    p.add_argument("--clean", type=int, default=3, help="clean rounds before the campaign")
    p.add_argument("--work", help="work folder (default: a new one under $TMPDIR)")
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--minutes", type=float, default=0, help="stop after this long (0: no limit)")
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args()
    if a.seed is None:
        a.seed = random.randrange(1 << 30)
    sys.exit(Campaign(a).run())


if __name__ == "__main__":
    main()
