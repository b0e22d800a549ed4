#!/usr/bin/env python3
"""Runs the commands that README.md and docs/*.md give a user, as written.

Every line of a code block in those files is a command (a line ending in a backslash goes on
with the next one), and each needs a row in tests/docs/doc_commands.txt saying what becomes of
it: run here, run by a test named in the row, plain text (output, file contents, a synopsis),
or an example for a machine we do not have, marked "# example" in the document itself. The
rows' format is explained at the top of that file and in docs/building.md.

  doc_commands.py [--listed] [--ctest-dir DIR] [--only FILE]...

--listed checks the rows against the documents and runs nothing (the CTest doc_commands_listed).
--ctest-dir DIR also checks that every test a "covered by" row names is a CTest test of DIR.
--only FILE runs the rows of that document only (the rows of all are still checked).
Exit status 0 when every command has its row, every row its command, and every run passed.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ROWS = Path(__file__).with_name("doc_commands.txt")
LIST_ITEM = re.compile(r"^( *)([-*+]|\d+[.)])( +)")
EXAMPLE_MARK = re.compile(r"#\s*example\s*$")


def documents():
    return [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def rel(path):
    return str(path.relative_to(ROOT))


def code_lines(text):
    """(line number, line as written) for each code-block line; continuations joined."""
    found = []
    fence = None
    in_block = False
    previous_blank = True
    container = 0  # the content indent of the list item we are in
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        indent = len(line) - len(line.lstrip(" "))
        if fence is not None:
            if stripped.startswith(fence):
                fence = None
            elif stripped:
                found.append((number, line[min(indent, fence_indent):]))
            continue
        if stripped.startswith(("```", "~~~")):
            fence, fence_indent = stripped[:3], indent
            in_block = False
            continue
        if not stripped:
            previous_blank = True
            continue
        if in_block and indent >= block_indent:
            found.append((number, line[block_indent:]))
        elif previous_blank and indent >= container + 4:
            in_block, block_indent = True, container + 4
            found.append((number, line[block_indent:]))
        else:
            in_block = False
            item = LIST_ITEM.match(line)
            if item:
                container = len(item.group(0))
            elif previous_blank and indent < container:
                container = 0
        previous_blank = False

    joined = []
    for number, line in found:
        if joined and joined[-1][1].endswith("\\"):
            joined[-1] = (joined[-1][0], joined[-1][1] + "\n" + line)
        else:
            joined.append((number, line))
    return joined


def key(command):
    return " ".join(command.replace("\\\n", " ").split())


class Row:
    def __init__(self, line, doc, command):
        self.line, self.doc, self.command = line, doc, command
        self.action = self.covered_by = self.says = self.fails_until = None
        self.seconds, self.status = 60, 0
        self.doc_line = None  # where the command is in the document
        self.written = None  # the command as the document writes it


KIND = re.compile(
    r'^(?:(?P<action>runs?)(?: (?P<seconds>\d+))?(?: status (?P<status>\d+))?'
    r'(?:, says "(?P<says>[^"]+)")?(?:, fails until (?P<until>.+))?'
    r"|covered by (?P<name>\S+): .+|(?P<other>text|example): .+)$")


def read_rows(problems):
    rows = []
    for number, line in enumerate(ROWS.read_text().split("\n"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = line.split(" | ", 2)
        match = KIND.match(parts[1].strip()) if len(parts) == 3 else None
        if not match or (match["action"] == "runs" and not match["seconds"]):
            problems.append(f"{rel(ROWS)}:{number}: not a row 'FILE | KIND | COMMAND' with a "
                            f"kind the file's head explains: {line}")
            continue
        row = Row(number, parts[0].strip(), key(parts[2]))
        if match["action"]:
            row.action = match["action"]
            row.seconds = int(match["seconds"] or 60)
            row.status = int(match["status"] or 0)
            row.says, row.fails_until = match["says"], match["until"]
        elif match["name"]:
            row.action, row.covered_by = "covered", match["name"]
        else:
            row.action = match["other"]
        rows.append(row)
    return rows


def ctest_names(ctest_dir):
    listing = subprocess.run(["ctest", "--test-dir", ctest_dir, "-N"], capture_output=True,
                             text=True, check=False).stdout
    return set(re.findall(r"^\s*Test +#\d+: (\S+)", listing, re.M))


def check_rows(rows, ctest_dir, problems):
    """Pairs rows with the documents' commands; a problem for anything left unpaired."""
    by_key = {}
    for row in rows:
        if (row.doc, row.command) in by_key:
            problems.append(f"{rel(ROWS)}:{row.line}: a second row for this command "
                            f"(the first is line {by_key[row.doc, row.command].line})")
        by_key.setdefault((row.doc, row.command), row)
    tests = ctest_names(ctest_dir) if ctest_dir else None
    if tests == set():
        problems.append(f"no CTest tests in {ctest_dir} to check the covered-by rows against")
    for doc in documents():
        for number, written in code_lines(doc.read_text()):
            row = by_key.get((rel(doc), key(written)))
            if row is None:
                problems.append(f"{rel(doc)}:{number}: no row for this command; add one to "
                                f"{rel(ROWS)}, for example:\n    {rel(doc)} | text: WHY | "
                                f"{key(written)}")
                continue
            if row.doc_line is None:
                row.doc_line, row.written = number, written
            marked = bool(EXAMPLE_MARK.search(written))
            if marked != (row.action == "example"):
                problems.append(f"{rel(doc)}:{number}: " + (
                    "marked '# example' but its row is not an example row" if marked else
                    "an example row needs the command marked with a trailing '# example'"))
    for row in rows:
        if row.doc_line is None:
            problems.append(f"{rel(ROWS)}:{row.line}: no such command in {row.doc}: "
                            f"{row.command}")
        if row.covered_by:
            name = row.covered_by
            exists = (ROOT / name).exists() if "/" in name else tests is None or (
                any(t.startswith(name[:-1]) for t in tests) if name.endswith("*")
                else name in tests)
            if not exists:
                problems.append(f"{rel(ROWS)}:{row.line}: covered by {name}, which is "
                                f"neither a file of the repository nor a CTest test")


def repository_state():
    """git's short status of the repository (what is ignored left out); None without git."""
    listed = subprocess.run(["git", "status", "--porcelain", "--untracked-files=all"], cwd=ROOT,
                            capture_output=True, text=True, check=False)
    return set(filter(None, listed.stdout.split("\n"))) if listed.returncode == 0 else None


def tidy_repository(before, doc, commands, problems):
    """Removes the files that the document's commands name and wrote into the repository; a
    problem for any other file of the repository that changed meanwhile (left as it is)."""
    now = repository_state()
    if before is None or now is None:
        return
    for entry in sorted(now - before):
        name = entry[3:]
        if entry.startswith("??") and any(name in command for command in commands):
            (ROOT / name).unlink(missing_ok=True)
            print(f"{rel(doc)}: removed {name}, which its commands wrote into the repository")
        else:
            problems.append(f"{rel(doc)}: {name} of the repository changed while its commands "
                            f"ran")


def start(row, scratch, index):
    log = scratch / f"{index:02d}.log"
    with open(log, "w") as out:
        process = subprocess.Popen(["bash", "-c", row.written], cwd=ROOT, env=row_env(scratch),
                                   stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    return process, log


def row_env(scratch):
    env = dict(os.environ, HOME=str(scratch / "home"), XDG_RUNTIME_DIR=str(scratch / "run"))
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        env.pop(name, None)
    return env


def stop(process, seconds):
    """SIGTERM to the command's process group; its exit status, or None when it would not end."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return None


def tail(log, lines=25):
    text = log.read_text(errors="replace").rstrip("\n").split("\n")
    return "\n".join("    | " + line for line in text[-lines:])


def verdict(row, status, log):
    """None when the command did what its row expects, else what went wrong."""
    expected = 0 if row.action == "runs" else row.status
    if status != expected:
        return f"exit status {status}, {expected} expected"
    if row.says and row.says not in log.read_text(errors="replace"):
        return f'its output does not say "{row.says}"'
    return None


def run_document(doc, rows, scratch_root, results, problems):
    """Runs the document's run and runs rows in the document's order, in a scratch HOME."""
    mine = sorted((r for r in rows if r.doc == rel(doc) and r.action in ("run", "runs")
                   and r.doc_line is not None), key=lambda r: r.doc_line)
    if not mine:
        return
    scratch = scratch_root / rel(doc).replace("/", "_")
    (scratch / "home").mkdir(parents=True)
    (scratch / "run").mkdir(mode=0o700)
    before = repository_state()
    running = []
    for index, row in enumerate(mine):
        where = f"{row.doc}:{row.doc_line}"
        print(f"{where}: {row.action} {row.command}", flush=True)
        began = time.monotonic()
        process, log = start(row, scratch, index)
        try:
            status = process.wait(row.seconds)
            if row.action == "runs":
                status = f"{status} within {row.seconds} s of its start, where it should run on"
        except subprocess.TimeoutExpired:
            if row.action == "runs":
                running.append((where, row, process, log))
                continue
            stop(process, 10)
            status = f"none: still running after {row.seconds} s, stopped"
        failure = verdict(row, status, log)
        results.append((where, row, failure, log))
        print(f"{where}: {failure or 'ok'} ({time.monotonic() - began:.0f} s)", flush=True)
    for where, row, process, log in reversed(running):
        status = stop(process, 10)
        failure = verdict(row, "none: still running 10 s after SIGTERM, killed"
                          if status is None else status, log)
        results.append((where, row, failure, log))
        print(f"{where}: {failure or 'ok'} (ran {row.seconds} s and more, then SIGTERM)",
              flush=True)
    tidy_repository(before, doc, [row.written for row in mine], problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--listed", action="store_true",
                        help="check the rows against the documents, run nothing")
    parser.add_argument("--ctest-dir", help="check covered-by tests against this build's tests")
    parser.add_argument("--only", action="append", default=[], metavar="FILE",
                        help="run only this document's rows (as README.md or docs/linux.md)")
    args = parser.parse_args()

    problems = []
    rows = read_rows(problems)
    check_rows(rows, args.ctest_dir, problems)
    for problem in problems:
        print(problem)
    listed_problems = len(problems)
    counts = {a: sum(r.action == a for r in rows)
              for a in ("run", "runs", "covered", "text", "example")}
    summary = f"{len(rows)} rows ({', '.join(f'{n} {a}' for a, n in counts.items())})"
    if args.listed:
        print(f"doc commands: {summary}; " + (
            plural(len(problems), "problem") if problems else "every command has its row"))
        return 1 if problems else 0

    unknown = set(args.only) - {rel(doc) for doc in documents()}
    if unknown:
        parser.error(f"no such document: {', '.join(sorted(unknown))}")
    results = []
    scratch_root = Path(tempfile.mkdtemp(prefix="tarvik-doc-commands-"))
    for doc in documents():
        if not args.only or rel(doc) in args.only:
            run_document(doc, rows, scratch_root, results, problems)

    failed = known = 0
    for where, row, failure, log in results:
        if row.fails_until and failure is None:
            print(f"{where}: passes now, though its row says it fails until "
                  f"{row.fails_until}: once that is so, take ', fails until ...' out of "
                  f"{rel(ROWS)}:{row.line}")
        elif row.fails_until:
            print(f"{where}: fails ({failure}), as its row says it does until "
                  f"{row.fails_until}")
            known += 1
        elif failure is not None:
            print(f"{where}: FAILED: {failure}: {row.command}\n{tail(log)}")
            failed += 1
    for problem in problems[listed_problems:]:
        print(problem)
    if failed == 0 and not problems:
        shutil.rmtree(scratch_root, ignore_errors=True)
    else:
        print(f"the commands' output is in {scratch_root}")
    print(f"doc commands: {summary}; {len(results)} commands run: "
          + (f"{failed} failed" if failed else "none failed")
          + (f", {known} failed as their rows say they do for now" if known else "")
          + (f"; {plural(len(problems), 'problem')}" if problems else ""))
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
