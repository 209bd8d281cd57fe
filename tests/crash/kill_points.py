#!/usr/bin/python3
"""Kills the board and the table tool at every call that changes a file, and
the repair that follows at every call of its own, and checks what is left.

    kill_points.py --build DIR [--short] [--ops save,edit,...] [--random N [--no-sweep]]

For each operation (a new notice, an edit, a deletion and a counted view
through Tavrix.exe; gongdb seed, import, reindex, pack and create), on a
fresh copy of a small table:
  1. the operation runs once under strace, which lists its file-changing
     system calls (write, pwrite64, ftruncate, fdatasync, fsync, rename,
     unlink);
  2. for each of them, a fresh copy runs the operation again and strace's
     fault injection kills it with SIGKILL at exactly that call;
  3. the next ordinary request (a list page) repairs what it finds; it too
     runs once under strace, and is killed at each of its own calls in turn
     (every call with --full, the default; the first, middle and last with
     --short), each time followed by a clean list page;
  4. after every kill: the list page is a normal page, not the error
     report; `gongdb check` is clean; the notices that were there before are
     intact; the operation happened whole or not at all (a save whole or
     absent, an edit old or new, a counter up by 0 or 1, a batch all or
     nothing); python3-dbf, python3-dbfread and XBase::Index read the files.
--random N also kills N operations at a random moment (half of them in
their first 3 ms, the rest anywhere in their run), each followed by a
repair killed in its first 3 ms and a clean list page: the board must
never answer the error report.

Prints one line per operation and the totals; exits 1 on any failure.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

import dbf
import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gongdb"))
import ndx_reader  # noqa: E402

CHANGING = ["write", "pwrite64", "ftruncate", "fdatasync", "fsync", "rename", "renameat2", "unlink", "unlinkat"]
ERROR_REPORT = b"<p>An Error occured!</p>"
ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_TIME": "ko_KR.UTF-8"}
TABLE_FILES = ["Gong.dbf", "Gong.dbt", "Gong1.ndx", "Gong2.ndx", "Gong3.ndx", "Gong.jnl"]
PASSWORD = "1827364"


def euc(text):
    return urllib.parse.quote_from_bytes(text.encode("cp949"))


class Board:
    def __init__(self, build):
        self.tavrix = os.path.join(build, "Tavrix.exe")
        self.gongdb = os.path.join(build, "gongdb")

    def cgi(self, table, query=None, body=None):
        env = dict(ENV, GATEWAY_INTERFACE="CGI/1.1")
        if body is None:
            env.update(REQUEST_METHOD="GET", QUERY_STRING=query)
            data = b""
        else:
            data = body.encode("ascii")
            env.update(REQUEST_METHOD="POST", CONTENT_LENGTH=str(len(data)), QUERY_STRING="")
        return [self.tavrix], env, data, table

    def tool(self, table, *args):
        return [self.gongdb] + list(args) + ["--dir", table], dict(ENV), b"", table


def run(cmd, timeout=60):
    argv, env, data, cwd = cmd
    return subprocess.run(argv, env=env, input=data, cwd=cwd, capture_output=True, timeout=timeout)


def traced_calls(cmd):
    """The file-changing calls the command makes: (syscall, ordinal among its kind)."""
    argv, env, data, cwd = cmd
    with tempfile.NamedTemporaryFile(prefix="strace-", delete=False) as log:
        path = log.name
    try:
        subprocess.run(["strace", "-qq", "-o", path, "-e", "trace=" + ",".join(CHANGING)] + argv,
                       env=env, input=data, cwd=cwd, capture_output=True, timeout=120)
        calls, seen = [], {}
        with open(path, errors="replace") as f:
            for line in f:
                m = re.match(r"([a-z0-9_]+)\(", line)
                if not m or m.group(1) not in CHANGING:
                    continue
                name = m.group(1)
                seen[name] = seen.get(name, 0) + 1
                calls.append((name, seen[name]))
        return calls
    finally:
        os.unlink(path)


def killed_at(cmd, call):
    """Runs the command and kills it with SIGKILL at the given call."""
    argv, env, data, cwd = cmd
    name, nth = call
    r = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "trace=" + name,
                        "-e", "inject=%s:signal=KILL:when=%d" % (name, nth)] + argv,
                       env=env, input=data, cwd=cwd, capture_output=True, timeout=120)
    return r.returncode != 0


def killed_after(cmd, seconds):
    argv, env, data, cwd = cmd
    p = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        if data:
            p.stdin.write(data)
        p.stdin.close()
    except BrokenPipeError:
        pass
    time.sleep(seconds)
    p.send_signal(signal.SIGKILL)
    p.wait()


def notices(board, table):
    """The live notices by number, as gongdb exports them."""
    r = run(board.tool(table, "export"))
    if r.returncode != 0:
        raise AssertionError("export failed: " + r.stderr.decode(errors="replace"))
    out = {}
    for line in r.stdout.decode().splitlines():
        n = json.loads(line)
        out[n["nyno"]] = n
    return out


def readers_read(table):
    """The independent readers read every record and walk every index."""
    problems = []
    try:
        with dbf.Table(os.path.join(table, "Gong.dbf")) as t:
            n = sum(1 for _ in t)
        d = dbfread.DBF(os.path.join(table, "Gong.dbf"), encoding="cp949", load=True)
        m = len(d.records) + len(d.deleted)
        if n != m:
            problems.append("python3-dbf reads %d records, dbfread %d" % (n, m))
    except Exception as e:  # noqa: BLE001 - any failure of a reader is the finding
        problems.append("python readers: %r" % e)
    r = subprocess.run(["perl", os.path.join(HERE, "..", "gongdb", "read_indexes.pl"),
                        os.path.join(table, "Gong.dbf"), os.path.join(table, "Gong1.ndx") + ":NYNO",
                        os.path.join(table, "Gong2.ndx") + ":NYDATE", os.path.join(table, "Gong3.ndx") + ":TITLE"],
                       capture_output=True, env=ENV)
    if r.returncode != 0:
        problems.append("XBase::Index: " + r.stderr.decode(errors="replace").strip())
    bad = []
    for name in ("Gong1.ndx", "Gong2.ndx", "Gong3.ndx"):
        index = ndx_reader.Index(os.path.join(table, name))
        found = []
        index.walk(index.root, 0, bad, found)
    problems.extend(bad)
    return problems


class Op:
    """An operation, its command on a table folder, and what it may do."""

    def __init__(self, name, command, allowed, empty_table=False):
        self.name, self.command, self.allowed, self.empty_table = name, command, allowed, empty_table


def operations(board, seed_dir):
    new_title, new_body = "킬 시험 새 글", "첫 줄\r\n둘째 줄 " + "가" * 400
    edit_title, edit_body = "고친 제목 ☞", "고친 본문\r\n" + "=" * 700
    imported = [{"nyno": 1000 + i, "nydate": "2001-05-17", "title": "가져온 글 %d" % i, "bigo": "본문 %d" % i,
                 "qty": i} for i in range(1, 16)]
    import_file = os.path.join(seed_dir, "import.jsonl")
    with open(import_file, "w") as f:
        for n in imported:
            f.write(json.dumps(n, ensure_ascii=False) + "\n")

    def save(before, after):
        extra = set(after) - set(before)
        if extra:
            n = after[max(extra)]
            if extra != {max(before) + 1} or n["title"] != new_title or n["bigo"] != new_body:
                return "a save half there: %r" % n
        return same_except(before, after, extra)

    def edit(before, after):
        n = after.get(5)
        old = before[5]
        if not n or ((n["title"], n["bigo"]) not in [(old["title"], old["bigo"]), (edit_title, edit_body)]):
            return "notice 5 neither old nor new: %r" % n
        if n["qty"] != old["qty"] or n["nydate"] != old["nydate"]:
            return "notice 5 lost its counter or date"
        return same_except(before, after, {5})

    def delete(before, after):
        if 7 in after and after[7] != before[7]:
            return "notice 7 changed"
        return same_except(before, after, {7})

    def view(before, after):
        if after[3]["qty"] - before[3]["qty"] not in (0, 1):
            return "counter of notice 3 went from %d to %d" % (before[3]["qty"], after[3]["qty"])
        a = dict(after[3], qty=before[3]["qty"])
        return "notice 3 changed" if a != before[3] else same_except(before, after, {3})

    def batch(count, numbers=None):
        def check(before, after):
            extra = set(after) - set(before)
            if extra and len(extra) != count:
                return "a batch of %d added %d" % (count, len(extra))
            if extra and numbers and extra != numbers:
                return "a batch added the wrong numbers"
            return same_except(before, after, extra)
        return check

    def unchanged(before, after):
        return same_except(before, after, set())

    def created(before, after):
        return None if not after else "a new table holds notices"

    body = "action=GongWrite_Ok2&job=New&page=&nyno=&title=%s&bigo=%s&password=%s" % (
        euc(new_title), euc(new_body), PASSWORD)
    edit_post = "action=GongWrite_Ok2&job=Edit&page=1&nyno=5&title=%s&bigo=%s&password=%s" % (
        euc(edit_title), euc(edit_body), PASSWORD)
    return [
        Op("save", lambda t: board.cgi(t, body=body), save),
        Op("edit", lambda t: board.cgi(t, body=edit_post), edit),
        Op("delete", lambda t: board.cgi(t, body="action=GongDelOk2&page=1&nyno=7&pwd=" + PASSWORD), delete),
        Op("view", lambda t: board.cgi(t, query="action=GongView2&page=1&nyno=3"), view),
        Op("seed", lambda t: board.tool(t, "seed", "6"), batch(6)),
        Op("import", lambda t: board.tool(t, "import", import_file), batch(15, {n["nyno"] for n in imported})),
        Op("reindex", lambda t: board.tool(t, "reindex"), unchanged),
        Op("pack", lambda t: board.tool(t, "pack"), unchanged),
        Op("create", lambda t: board.tool(t, "create"), created, empty_table=True),
    ]


def same_except(before, after, allowed):
    for k in set(before) | set(after):
        if k in allowed:
            continue
        if before.get(k) != after.get(k):
            return "notice %s changed: %r -> %r" % (k, before.get(k), after.get(k))
    return None


class Sweep:
    def __init__(self, board, template, work, short):
        self.board, self.template, self.work, self.short = board, template, work, short
        self.failures = []
        self.trials = 0

    def fresh(self, empty=False):
        d = tempfile.mkdtemp(dir=self.work)
        if not empty:
            for f in TABLE_FILES:
                shutil.copy2(os.path.join(self.template, f), d)
        return d

    def copy_state(self, src):
        d = tempfile.mkdtemp(dir=self.work)
        for f in os.listdir(src):
            if os.path.isfile(os.path.join(src, f)):
                shutil.copy2(os.path.join(src, f), d)
        return d

    def verify(self, op, table, before, where):
        """The checks after a kill and its repair."""
        self.trials += 1
        problems = []
        if op.empty_table and not os.path.exists(os.path.join(table, "Gong.dbf")):
            r = run(self.board.tool(table, "create"))
            if r.returncode != 0:
                problems.append("create after a cut create failed: " + r.stderr.decode(errors="replace").strip())
        page = run(self.board.cgi(table, query="action=GongList2"))
        if page.stdout.startswith(ERROR_REPORT) or not page.stdout.startswith(b"Content-type: text/html"):
            problems.append("the list page is not a page: " + page.stdout[:600].decode("cp949", "replace"))
        else:
            check = run(self.board.tool(table, "check"))
            if check.returncode != 0:
                problems.append("check: " + check.stdout.decode(errors="replace").strip())
            try:
                verdict = op.allowed(before, notices(self.board, table))
                if verdict:
                    problems.append(verdict)
            except AssertionError as e:
                problems.append(str(e))
            if not self.short or self.trials % 5 == 0:
                problems.extend(readers_read(table))
        if problems:
            self.failures.append("%s, %s: %s" % (op.name, where, "; ".join(problems)))
        shutil.rmtree(table, ignore_errors=True)

    def repair_points(self, calls):
        if not self.short or len(calls) <= 3:
            return calls
        return [calls[0], calls[len(calls) // 2], calls[-1]]

    def sweep(self, op):
        start = self.trials
        base = self.fresh(op.empty_table)
        before = {} if op.empty_table else notices(self.board, base)
        calls = traced_calls(op.command(base))
        shutil.rmtree(base, ignore_errors=True)
        points = calls if not self.short or len(calls) <= 40 else calls[::max(1, len(calls) // 40)]
        repairs = 0
        for i, call in enumerate(points):
            table = self.fresh(op.empty_table)
            if not killed_at(op.command(table), call):
                # The call was the last one and the command ended before the
                # kill reached it; nothing to repair.
                self.verify(op, table, before, "call %d (%s #%d), not killed" % (i + 1, *call))
                continue
            if op.empty_table and not os.path.exists(os.path.join(table, "Gong.dbf")):
                self.verify(op, table, before, "call %d (%s #%d)" % (i + 1, *call))
                continue
            repair_calls = traced_calls(self.board.cgi(self.copy_state(table), query="action=GongList2"))
            for j, rcall in enumerate(self.repair_points(repair_calls)):
                state = self.copy_state(table)
                killed_at(self.board.cgi(state, query="action=GongList2"), rcall)
                repairs += 1
                self.verify(op, state, before, "call %d (%s #%d), repair killed at %s #%d" % (i + 1, *call, *rcall))
            self.verify(op, table, before, "call %d (%s #%d)" % (i + 1, *call))
        print("%-8s %3d file-changing calls, %3d killed, %4d repairs killed, %5d checks" % (
            op.name, len(calls), len(points), repairs, self.trials - start), flush=True)
        return len(points), repairs

    def random_kills(self, ops, n, rng):
        """Kills operations at random moments: half of them in their first
        3 ms, the rest anywhere in their run; each repair too."""
        durations = {}
        for op in ops:
            table = self.fresh(op.empty_table)
            t = time.monotonic()
            run(op.command(table))
            durations[op.name] = time.monotonic() - t
            shutil.rmtree(table, ignore_errors=True)
        for k in range(n):
            op = ops[k % len(ops)]
            table = self.fresh(op.empty_table)
            before = {} if op.empty_table else notices(self.board, table)
            window = 0.003 if k % 2 == 0 else durations[op.name]
            killed_after(op.command(table), rng.uniform(0, window))
            if not (op.empty_table and not os.path.exists(os.path.join(table, "Gong.dbf"))):
                killed_after(self.board.cgi(table, query="action=GongList2"), rng.uniform(0, 0.003))
            self.verify(op, table, before, "random kill %d" % (k + 1))
        print("random   %d operations and their repairs killed at random moments" % n, flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--short", action="store_true", help="fewer kill points per operation (the test run's form)")
    ap.add_argument("--ops", default="", help="comma-separated operations (default all)")
    ap.add_argument("--random", type=int, default=0, help="also N random kills")
    ap.add_argument("--no-sweep", action="store_true", help="only the random kills")
    args = ap.parse_args()
    board = Board(os.path.abspath(args.build))
    work = tempfile.mkdtemp(prefix="tavrix-kill-")
    try:
        template = os.path.join(work, "template")
        os.mkdir(template)
        for step in (["create"], ["seed", "12"]):
            r = run(board.tool(template, *step))
            assert r.returncode == 0, r.stderr
        for q in ("action=GongDelOk2&nyno=9&pwd=" + PASSWORD, "action=GongDelOk2&nyno=11&pwd=" + PASSWORD):
            run(board.cgi(template, body=q))
        ops = operations(board, work)
        if args.ops:
            ops = [o for o in ops if o.name in args.ops.split(",")]
        sweep = Sweep(board, template, work, args.short)
        killed = repairs = 0
        for op in ([] if args.no_sweep else ops):
            k, r = sweep.sweep(op)
            killed, repairs = killed + k, repairs + r
        if args.random:
            sweep.random_kills(ops, args.random, random.Random(12))
        print("%d operations killed at %d calls, %d repairs killed, %d states checked: %d failures" % (
            len(ops), killed, repairs, sweep.trials, len(sweep.failures)))
        for f in sweep.failures[:40]:
            print("FAIL " + f)
        return 1 if sweep.failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
