#!/usr/bin/env python3
"""The report mode's tables against each other, through the real program.

    test_report_tables.py PATH-OF-VELLOGV PATH-OF-VELLOGV_GENLOG

Over generated logs, normal ones and malformed ones made from them (lines
dropped, doubled, cut, days out of order and repeated, separator lines
where they are read as the line after a page request or another separator,
stray CRs and LFs):
- each date's rows of a range report equal the rows of `--report DATE`;
- each figure of `--summary` equals the sum over those rows, and Total
  the sum over all of them;
- the CSV and the JSON Lines of both tables read back, with Python's own
  csv and json, to the fields of the TSV;
- a reader that stops early (`| head -1`) gets no message on stderr.
"""
import csv
import io
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile

VELLOGV, GENLOG = sys.argv[1], sys.argv[2]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
CALL_NUMBERS = {"ScriptErrors", "PasswordErrors", "FileOpenErrors", "OtherErrors", "FilesReceived",
                "FilesSent", "MessagesPosted", "StartOffset"}
failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL:", message)


def run(args, log):
    r = subprocess.run([VELLOGV] + args + [log], capture_output=True)
    if r.returncode != 0 or r.stderr:
        raise SystemExit(f"FAIL: {args} {log}: exit {r.returncode}, {r.stderr!r}")
    return r.stdout.decode("utf-8")


def tsv(text):
    lines = text.split("\n")
    assert lines[-1] == "", "a TSV table ends with a line end"
    table = [line.split("\t") for line in lines[:-1]]
    assert all(len(row) == len(table[0]) for row in table), "every TSV row has every column"
    return table


def day_number(date):
    d, m, y = date.split("-")
    return (int(y), MONTHS.index(m), int(d))


def expand_year(text):
    text = text[:11]
    if len(text) == 9:
        text = text[:7] + ("19" if ord(text[7]) >= ord("9") else "20") + text[7:]
    return text


def log_dates(log_bytes):
    """The real calendar dates the log's separator lines carry."""
    dates = set()
    for line in re.split(rb"\r\n?|\n", log_bytes):
        if line[:1] == b"\xc4" and b" " in line:
            text = line.split(b" ", 1)[1].split(b",", 1)[0].decode("cp866")
            date = expand_year(text)
            if re.fullmatch(r"\d\d-(%s)-\d\d\d\d" % "|".join(MONTHS), date):
                y, m, d = day_number(date)
                if 1 <= d <= [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m] and y > 0:
                    dates.add(date)
    return sorted(dates, key=day_number)


def check_formats(args, log, table, numbers):
    """CSV and JSON Lines of the same command give the TSV's fields."""
    text = run(args + ["--format", "csv"], log)
    if not text.endswith("\r\n") or "\n" in text.replace("\r\n", ""):
        fail(f"{args}: CSV rows must end in CR LF")
    if list(csv.reader(io.StringIO(text, newline=""))) != table:
        fail(f"{args}: CSV does not read back to the TSV")
    header = table[0]
    objects = [json.loads(line) for line in run(args + ["--format", "json"], log).splitlines()]
    if len(objects) != len(table) - 1:
        fail(f"{args}: {len(objects)} JSON objects for {len(table) - 1} rows")
    for obj, row in zip(objects, table[1:]):
        if list(obj) != header:
            fail(f"{args}: JSON keys {list(obj)}")
            continue
        for name, field in zip(header, row):
            value = obj[name]
            ok = (type(value) is int and str(value) == field) if name in numbers else value == field
            if not ok:
                fail(f"{args}: JSON {name} is {value!r}, TSV {field!r}")


def sums(rows, header):
    col = {name: i for i, name in enumerate(header)}
    s = {"Calls": len(rows), "Users": len({r[col["UserName"]] for r in rows})}
    s["Minutes"] = sum(int(r[col["Minutes"]]) for r in rows if re.fullmatch("[0-9]+", r[col["Minutes"]]))
    for name, at, letter in (("NewUsers", 0, "Н"), ("VIP", 1, "В"), ("WithErrors", 2, "О"), ("LockedOut", 3, "Т")):
        s[name] = sum(r[col["Flags"]][at] == letter for r in rows)
    for name in ("ScriptErrors", "PasswordErrors", "FileOpenErrors", "OtherErrors", "FilesReceived",
                 "FilesSent", "MessagesPosted"):
        s[name] = sum(int(r[col[name]]) for r in rows)
    s["Paged"] = sum(r[col["PageMark"]] == "+" for r in rows)
    s["Answered"] = sum(r[col["PageMark"]] == "*" for r in rows)
    return s


def check_log(name, path):
    with open(path, "rb") as f:
        dates = log_dates(f.read())
    if not dates:
        fail(f"{name}: no dates")
        return
    first, last = dates[0], dates[-1]
    span = f"{first}..{last}"

    single = {}
    for date in dates:
        table = tsv(run(["--report", date], path))
        single[date] = table[1:]
        call_header = table[0]

    ranged = tsv(run(["--report", span], path))
    if ranged[0] != ["Date"] + call_header:
        fail(f"{name}: range header {ranged[0]}")
    got = {}
    for row in ranged[1:]:
        got.setdefault(row[0], []).append(row[1:])
    order = [row[0] for row in ranged[1:]]
    if order != sorted(order, key=day_number):
        fail(f"{name}: range rows not in date order")
    for date in dates:
        if got.get(date, []) != single[date]:
            fail(f"{name}: {date}: {len(got.get(date, []))} range rows, {len(single[date])} of --report {date}")
    if set(got) - set(dates):
        fail(f"{name}: rows of dates outside the log: {set(got) - set(dates)}")
    check_formats(["--report", span], path, ranged, CALL_NUMBERS)

    summary = tsv(run(["--summary", span], path))
    header = summary[0]
    numbers = set(header[1:])
    expected = [[d] + [str(v) for v in sums(single[d], call_header).values()] for d in dates if single[d]]
    everything = [row for d in dates for row in single[d]]
    expected.append(["Total"] + [str(v) for v in sums(everything, call_header).values()])
    if header != ["Date"] + list(sums([], call_header)):
        fail(f"{name}: summary header {header}")
    for want, row in zip(expected, summary[1:]):
        if want != row:
            fail(f"{name}: summary row {row}, the report's rows add up to {want}")
    if len(expected) != len(summary) - 1:
        fail(f"{name}: {len(summary) - 1} summary rows for {len(expected)} dates with calls and Total")
    check_formats(["--summary", span], path, summary, numbers)
    print(f"{name}: {len(dates)} dates, {len(everything)} calls")


# ---------------------------------------------------------------------------
# Malformed logs, made from a normal one.

def lines_of(data):
    return data.split(b"\r\n")


def days_shuffled(data, rng):
    """Days out of order, some twice: a date comes back after later ones."""
    chunks, current = [], []
    last_date = None
    for line in lines_of(data):
        if line[:1] == b"\xc4":
            date = line.split(b",", 1)[0]
            if date != last_date and current:
                chunks.append(current)
                current = []
            last_date = date
        current.append(line)
    chunks.append(current)
    head, days = chunks[0], chunks[1:]
    rng.shuffle(days)
    days += rng.sample(days, max(1, len(days) // 4))
    return b"\r\n".join(line for chunk in [head] + days for line in chunk)


def lines_broken(data, rng):
    separators = [l for l in lines_of(data) if l[:1] == b"\xc4"]
    out = []
    for line in lines_of(data):
        roll = rng.random()
        if roll < 0.02:
            continue                                  # dropped
        if roll < 0.04:
            out.append(line)                          # doubled
        elif roll < 0.06:
            line = line[: rng.randrange(len(line) + 1)]  # cut
        elif roll < 0.07:
            line = line + b"x" * 300                  # longer than a line is kept
        elif roll < 0.08:
            out.append(line + rng.choice([b"\r", b"\n", b"\x00", b"\t"]) + b"stray")
            continue
        out.append(line)
        if line.startswith(b"&") and b"Page_SysOp" in line and rng.random() < 0.5:
            out.append(rng.choice(separators))        # read as the page request's answer line
        elif line[:1] == b"\xc4" and rng.random() < 0.1:
            out.append(rng.choice(separators))        # read as the separator's next line
        elif rng.random() < 0.01:
            out.append(rng.choice([b": 12:00:00 Exiting", b"#  \xc4 01-Jan-99, x", b"~ 12:00:00 X on-line",
                                   b"& 12:00:00 Page_SysOp", rng.choice(separators) + b"~"]))
    return b"\r\n".join(out)


def main():
    work = tempfile.mkdtemp(prefix="vellogv_tables_")
    logs = []

    def generate(name, *args):
        path = os.path.join(work, name)
        subprocess.run([GENLOG, *args, "-o", path], check=True, capture_output=True)
        logs.append((name, path))
        return path

    normal = generate("normal.log", "--seed", "7", "--date", "07-Aug-2001", "--days", "40", "--calls", "12")
    generate("one-date.log", "--seed", "8", "--date", "31-Dec-1999", "--one-date", "--calls", "60")
    generate("new-year.log", "--seed", "9", "--date", "03-Jan-2000", "--days", "6", "--calls", "20")
    with open(normal, "rb") as f:
        data = f.read()
    for seed in range(4):
        rng = random.Random(seed)
        for kind, make in (("unordered", days_shuffled), ("broken", lines_broken)):
            path = os.path.join(work, f"{kind}-{seed}.log")
            with open(path, "wb") as f:
                f.write(make(data, rng) if kind == "unordered" else lines_broken(days_shuffled(data, rng), rng))
            logs.append((f"{kind}-{seed}.log", path))
    for name, path in logs:
        check_log(name, path)

    # A reader that stops after the first line: no word on stderr, whether
    # SIGPIPE ends the program (its default) or is ignored (then the write
    # fails with EPIPE, exit code 32).
    big = generate("big.log", "--seed", "10", "--date", "07-Aug-2001", "--one-date", "--size", "8M")
    for ignore in (False, True):
        p = subprocess.Popen([VELLOGV, "--report", "07-Aug-2001..07-Aug-2001", big], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE,
                             preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore else None)
        p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read()
        code = p.wait()
        if err or code != (32 if ignore else -signal.SIGPIPE):
            fail(f"closed pipe (SIGPIPE {'ignored' if ignore else 'default'}): exit {code}, stderr {err!r}")

    for _, path in logs:
        os.unlink(path)
    os.rmdir(work)
    if failures:
        raise SystemExit(f"{failures} failures")
    print("all tables agree")


main()
