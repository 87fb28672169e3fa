# SPDX-License-Identifier: MIT
"""Formats one tool's measurements, as bench/run leaves them, into a Markdown table.

    summary.py <tool> <yardstick> <description> <targets> <input column> <label:input:prefix>...

Each prefix names the files of one input size: <prefix>.<round>.json from hyperfine (one
run of the tool and one of the yardstick per round), <prefix>.mem with the peak memory
in KB of a few runs, <prefix>.exits with the expected exit codes of tool and yardstick,
or <prefix>.skip with the reason the size was left out. The targets are read at 1x:
"ratio<=X" (to the yardstick), "time<=S" (seconds), "peak<=MB", "scale2<=X" (2x time
over 1x time), "filepeak<=X" (peak memory over the input's size in bytes, which
<prefix>.size holds).
"""

import glob
import json
import os
import statistics
import sys


def seconds(value):
    return f"{value:.4f}" if value < 0.1 else f"{value:.3f}"


def ratio(value):
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def read(prefix):
    """The medians of one size: tool seconds, yardstick seconds, peak MB, run count."""
    with open(prefix + ".exits") as f:
        expected = dict(zip(("tool", "yardstick"), map(int, f.read().split())))
    times = {"tool": [], "yardstick": []}
    for name in glob.glob(glob.escape(prefix) + ".*.json"):
        with open(name) as f:
            for result in json.load(f)["results"]:
                command = result["command"]
                bad = [code for code in result["exit_codes"] if code != expected[command]]
                if bad:
                    sys.exit(f"bench/run: the {command} exited {bad[0]} in {name}, "
                             f"expected {expected[command]}")
                times[command] += result["times"]
    with open(prefix + ".mem") as f:
        # GNU time also writes a line about a non-zero exit status; only numbers count.
        peaks = [int(line) for line in f if line.strip().isdigit()]
    if not times["tool"] or not times["yardstick"] or not peaks:
        sys.exit(f"bench/run: no measurements in {prefix}.*")
    return (statistics.median(times["tool"]), statistics.median(times["yardstick"]),
            statistics.median(peaks) / 1024, len(times["tool"]))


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
            with open(base_prefix + ".size") as f:
                size_mb = int(f.read().split()[0]) / 2**20
            text, value = f"peak / file size <= {limit:g}", peak / size_mb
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


if __name__ == "__main__":
    main()
