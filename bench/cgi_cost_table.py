#!/usr/bin/env python3
"""The table of bench/cgi_cost.sh, from its raw files.

  cgi_cost_table.py RAW_DIR ROUNDS TARGET SIZE... < labels

Reads the row labels (one a line, in order) on standard input; a label that
ends in "*" is a writing action, every other one a reading page.
RAW_DIR/I.SIZE.R holds row I's requests at SIZE notices in round R (1 to
ROUNDS), one a line: "A|B wall_ms cpu_ms bytes" (A is Tavrix.exe, B the
floor). In each round the two programs alternate request by request, so a
round's ratio (median of A over median of B) compares them under the same
load; the table shows the median of the rounds' ratios, the lowest and the
highest, and whether a reading page is at TARGET times the floor or less.
The last column, on the largest size's line, compares that ratio with the
smallest size's. Prints Markdown.
"""
import os
import statistics
import sys


def quantile(values, q):
    values = sorted(values)
    return values[int(q * (len(values) - 1) + 0.5)]


def load(path):
    rows = {"A": [], "B": []}
    with open(path) as f:
        for line in f:
            who, wall, cpu, size = line.split()
            rows[who].append((float(wall), float(cpu), int(size)))
    return rows


def figures(raw_dir, index, size, rounds):
    """Per-round ratios and the pooled medians of one row at one size."""
    wall_ratios, cpu_ratios = [], []
    pooled = {"A": [], "B": []}
    for r in range(1, rounds + 1):
        rows = load(os.path.join(raw_dir, f"{index}.{size}.{r}"))
        if not rows["A"] or not rows["B"]:
            continue
        med = {who: statistics.median(x[0] for x in rows[who]) for who in rows}
        cpu = {who: statistics.median(x[1] for x in rows[who]) for who in rows}
        wall_ratios.append(med["A"] / med["B"])
        cpu_ratios.append(cpu["A"] / cpu["B"] if cpu["B"] > 0 else float("nan"))
        for who in rows:
            pooled[who].extend(rows[who])
    out = {"ratio": statistics.median(wall_ratios), "lo": min(wall_ratios), "hi": max(wall_ratios),
           "cpu_ratio": statistics.median(cpu_ratios), "rounds": len(wall_ratios)}
    for who in ("A", "B"):
        wall = [x[0] for x in pooled[who]]
        out[who] = {"wall": statistics.median(wall), "p90": quantile(wall, 0.9),
                    "cpu": statistics.median(x[1] for x in pooled[who]),
                    "bytes": int(statistics.median(x[2] for x in pooled[who]))}
    return out


def main():
    raw_dir, rounds, target = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    sizes = [int(s) for s in sys.argv[4:]]
    labels = [line.rstrip("\n") for line in sys.stdin if line.strip()]
    growth_head = f"{sizes[-1]:,}/{sizes[0]:,} ratio" if len(sizes) > 1 else ""
    print("| action | notices | bytes | Tavrix wall | floor wall | ratio (median of rounds) | lowest..highest round "
          f"| cpu ratio | at {target:g}x or less? | {growth_head} |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|---|--:|")
    reading_met, reading_rows, worst = 0, 0, None
    for i, label in enumerate(labels):
        writing = label.endswith("*")
        per_size = {size: figures(raw_dir, i, size, rounds) for size in sizes}
        for size in sizes:
            f = per_size[size]
            a, b = f["A"], f["B"]
            verdict = ""
            if not writing:
                reading_rows += 1
                met = f["ratio"] <= target
                reading_met += met
                verdict = "yes" if met else "**no**"
                if worst is None or f["ratio"] > worst[0]:
                    worst = (f["ratio"], label, size)
            growth = ""
            if size == sizes[-1] and len(sizes) > 1:
                growth = f"{f['ratio'] / per_size[sizes[0]]['ratio']:.2f}"
            print(f"| {label} | {size:,} | {a['bytes']} | {a['wall']:.3f}/{a['p90']:.3f} "
                  f"| {b['wall']:.3f}/{b['p90']:.3f} | {f['ratio']:.2f} | {f['lo']:.2f}..{f['hi']:.2f} "
                  f"| {f['cpu_ratio']:.2f} | {verdict} | {growth} |")
    print()
    if reading_rows:
        print(f"Reading pages at {target:g}x the floor or less: {reading_met} of {reading_rows} rows; "
              f"highest ratio {worst[0]:.2f} ({worst[1]}, {worst[2]:,} notices).")


if __name__ == "__main__":
    main()
