# SPDX-License-Identifier: MIT
"""Formats one tool's measurements, as bench/run leaves them, into a Markdown table.

    summary.py <tool> <yardstick> <description> <targets> <input column> <label:input:prefix>...
    summary.py compare --heading H --description D --tool NAME --yardsticks A,B [--scale]
               --row COMMAND|LABEL|PREFIX... --targets COMMAND|TARGETS...

Each prefix names the files of one input size: <prefix>.<round>.json from hyperfine (one
round of the tool and its yardsticks), <prefix>.mem with the peak memory in KB of a few
runs, <prefix>.exits with the expected exit code of each command ("tool 0", one line a
command), or <prefix>.skip with the reason the size was left out. The first form is one
tool against one yardstick named "yardstick"; its targets are read at 1x:
"ratio<=X" (to the yardstick), "time<=S" (seconds), "peak<=MB", "scale2<=X" (2x time
over 1x time), "filepeak<=X" (peak memory over the input's size in bytes, which
<prefix>.size holds).

The second form sets several commands of one tool beside several yardsticks, a row a
command and input. A yardstick's name is that of its command in the hyperfine exports;
as a target, "<yardstick><=X" is the tool's time over that yardstick's. Those ratios are
the medians of each round's ratio (the round's median of the tool over the round's median
of the yardstick), so that a machine that changes speed between rounds moves both sides
of a ratio alike. With --scale the rows labelled 1x and 2x give the "/ 1x" columns of
the tool and its first yardstick and the "scale2" target, and the targets are read at 1x;
without it every row of the command is held to them.
"""

import argparse
import glob
import json
import os
import statistics
import sys


def seconds(value):
    return f"{value:.4f}" if value < 0.1 else f"{value:.3f}"


def millis(value):
    """Seconds as milliseconds to three digits: the times of compare span 1 ms to 1 s."""
    ms = value * 1000
    places = 0 if ms >= 100 else 1 if ms >= 10 else 2 if ms >= 1 else 3
    return f"{ms:.{places}f}"


def ratio(value):
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def read_runs(prefix):
    """The medians of one size: {command: (seconds, processor seconds)}, peak MB, runs, and
    each round's {command: median seconds}."""
    expected = {}
    with open(prefix + ".exits") as f:
        for line in f:
            name, code = line.rsplit(None, 1)
            expected[name] = int(code)
    times = {name: [] for name in expected}
    processor = {name: [] for name in expected}
    rounds = []
    for name in glob.glob(glob.escape(prefix) + ".*.json"):
        rounds.append({})
        with open(name) as f:
            for result in json.load(f)["results"]:
                command = result["command"]
                bad = [code for code in result["exit_codes"] if code != expected[command]]
                if bad:
                    sys.exit(f"bench/run: the {command} exited {bad[0]} in {name}, "
                             f"expected {expected[command]}")
                times[command] += result["times"]
                rounds[-1][command] = statistics.median(result["times"])
                # hyperfine gives the mean user and system time of a round's runs.
                processor[command].append(result["user"] + result["system"])
    with open(prefix + ".mem") as f:
        # GNU time also writes a line about a non-zero exit status; only numbers count.
        peaks = [int(line) for line in f if line.strip().isdigit()]
    if not all(times.values()) or not peaks:
        sys.exit(f"bench/run: no measurements in {prefix}.*")
    medians = {name: (statistics.median(times[name]), statistics.median(processor[name]))
               for name in expected}
    return medians, statistics.median(peaks) / 1024, len(times["tool"]), rounds


def read(prefix):
    """The medians of one size: tool seconds, yardstick seconds, peak MB, run count."""
    medians, peak, count, _ = read_runs(prefix)
    return medians["tool"][0], medians["yardstick"][0], peak, count


def file_mb(prefix):
    """The size of the input in MB of 2^20 bytes, or None where bench/run left none."""
    if not os.path.exists(prefix + ".size"):
        return None
    with open(prefix + ".size") as f:
        return int(f.read().split()[0]) / 2**20


def main():
    tool, yardstick, description, targets, column = sys.argv[1:6]
    rows = []
    for entry in sys.argv[6:]:
        label, size, prefix = entry.split(":", 2)
        if os.path.exists(prefix + ".skip"):
            with open(prefix + ".skip") as f:
                rows.append((label, size, None, f.read().strip()))
        else:
            rows.append((label, size, read(prefix), None))

    print(f"### {tool}\n\n{description}.\n")
    print(f"| input | {column} | {tool} s | {yardstick} s | ratio | peak MB "
          f"| {tool} / 1x | {yardstick} / 1x |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    base = rows[0][2]
    base_prefix = sys.argv[6].split(":", 2)[2]
    for label, size, medians, reason in rows:
        if medians is None:
            print(f"| {label} | {size} | skipped: {reason} | | | | | |")
            continue
        t, y, peak, _ = medians
        scale = f"{ratio(t / base[0])} | {ratio(y / base[1])}" if base else "- | -"
        print(f"| {label} | {size} | {seconds(t)} | {seconds(y)} | {ratio(t / y)} "
              f"| {peak:.1f} | {scale} |")

    if base is None:
        print("\nTargets: not measured, the 1x input was skipped.\n")
        return
    t, y, peak, _ = base
    two = rows[1][2] if len(rows) > 1 else None
    found = []
    for target in targets.split(","):
        key, limit = target.split("<=")
        limit = float(limit)
        if key == "ratio":
            text, value = f"{tool} / {yardstick} <= {limit:g}", t / y
        elif key == "time":
            text, value = f"{tool} <= {limit:g} s", t
        elif key == "peak":
            text, value = f"peak <= {limit:g} MB", peak
        elif key == "filepeak":
            text, value = f"peak / file size <= {limit:g}", peak / file_mb(base_prefix)
        elif key == "scale2":
            if two is None:
                found.append(f"2x / 1x <= {limit:g}: not measured")
                continue
            text, value = f"2x / 1x <= {limit:g}", two[0] / t
        else:
            sys.exit(f"bench/run: unknown target {target}")
        shown = f"{value:.1f}" if key == "peak" else f"{value:.2f}"
        found.append(f"{text}: {shown}, {'met' if value <= limit else 'missed'}")
    print(f"\nTargets: {'; '.join(found)}.\n")


def paired(rounds, yardstick):
    """The median over the rounds of the tool's time over the yardstick's in that round."""
    return statistics.median(r["tool"] / r[yardstick] for r in rounds)


def compare(argv):
    """The second form: several commands of one tool beside several yardsticks."""
    parser = argparse.ArgumentParser(prog="summary.py compare")
    parser.add_argument("--heading", required=True)
    parser.add_argument("--description", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--yardsticks", required=True)
    parser.add_argument("--scale", action="store_true")
    parser.add_argument("--row", action="append", required=True)
    parser.add_argument("--targets", action="append", default=[])
    options = parser.parse_args(argv)
    tool = options.tool
    yardsticks = options.yardsticks.split(",")

    rows = []  # (command, label, prefix, measured or None, reason)
    for entry in options.row:
        command, label, prefix = entry.split("|", 2)
        if os.path.exists(prefix + ".skip"):
            with open(prefix + ".skip") as f:
                rows.append((command, label, prefix, None, f.read().strip()))
        else:
            rows.append((command, label, prefix, read_runs(prefix), None))
    base = {command: (measured, prefix) for command, label, prefix, measured, _ in rows
            if label == "1x" and measured}
    sizes = any(file_mb(prefix) for _, _, prefix, _, _ in rows)

    header = f"| command | input | {tool} ms | {tool} CPU ms |"
    line = "|---|---|---:|---:|"
    for name in yardsticks:
        header += f" {name} ms | {tool} / {name} |"
        line += "---:|---:|"
    header += " peak MB |"
    line += "---:|"
    if sizes:
        header += " peak / file |"
        line += "---:|"
    if options.scale:
        header += f" {tool} / 1x | {yardsticks[0]} / 1x |"
        line += "---:|---:|"
    print(f"### {options.heading}\n\n{options.description}.\n")
    print(header)
    print(line)
    for command, label, prefix, measured, reason in rows:
        if measured is None:
            print(f"| {command} | {label} | skipped: {reason} |")
            continue
        medians, peak, _, rounds = measured
        t, cpu = medians["tool"]
        cells = [command, label, millis(t), millis(cpu)]
        for name in yardsticks:
            cells += [millis(medians[name][0]), ratio(paired(rounds, name))]
        cells.append(f"{peak:.1f}")
        if sizes:
            size = file_mb(prefix)
            cells.append(ratio(peak / size) if size else "-")
        if options.scale:
            one = base.get(command)
            first = yardsticks[0]
            cells += ([ratio(t / one[0][0]["tool"][0]),
                       ratio(medians[first][0] / one[0][0][first][0])] if one else ["-", "-"])
        print("| " + " | ".join(cells) + " |")

    found = []
    for entry in options.targets:
        command, limits = entry.split("|", 1)
        measured = [(label, prefix, m) for c, label, prefix, m, _ in rows if c == command and m]
        if options.scale:
            measured = [row for row in measured if row[0] == "1x"]
        if not measured:
            found.append(f"- {command}: not measured")
            continue
        checks = []
        for target in limits.split(","):
            key, limit = target.split("<=")
            limit = float(limit)
            values = []
            for label, prefix, (medians, peak, _, rounds) in measured:
                t = medians["tool"][0]
                if key in yardsticks:
                    text, value = f"{tool} / {key} <= {limit:g}", paired(rounds, key)
                elif key == "time":
                    text, value = f"{tool} <= {limit * 1000:g} ms", t
                elif key == "peak":
                    text, value = f"peak <= {limit:g} MB", peak
                elif key == "filepeak":
                    text, value = f"peak / file size <= {limit:g}", peak / file_mb(prefix)
                elif key == "scale2":
                    text = f"2x / 1x <= {limit:g}"
                    two = [m for c, label2, _, m, _ in rows if c == command and label2 == "2x" and m]
                    value = two[0][0]["tool"][0] / t if two else None
                else:
                    sys.exit(f"bench/run: unknown target {target}")
                values.append((label, value))
            shown = [v for v in values if v[1] is not None]
            if not shown:
                checks.append(f"{text}: not measured")
                continue
            form = "{:.1f}" if key == "peak" else "{:.2f}"
            if len(shown) == 1:
                figures = form.format(shown[0][1])
            else:
                # A row's label up to its first colon names it ("NODELIST.122: ...").
                figures = ", ".join(f"{form.format(v)} ({label.split(':')[0]})"
                                    for label, v in shown)
            met = all(v <= limit for _, v in shown)
            checks.append(f"{text}: {figures}, {'met' if met else 'missed'}")
        found.append(f"- {command}: {'; '.join(checks)}.")
    if found:
        print("\nTargets:\n")
        print("\n".join(found))
    print()


if __name__ == "__main__":
    if sys.argv[1:2] == ["compare"]:
        compare(sys.argv[2:])
    else:
        main()
