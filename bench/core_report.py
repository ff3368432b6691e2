#!/usr/bin/env python3
"""Tables of the core benchmarks (median of the repetitions) and the data
file bench/run_core.sh plots."""

import json
import pathlib
import sys

# Columns of per_call.dat, in the order the plot reads them.
SERIES = [
    "Call/test",
    "Call/main",
    "Floor/function",
    "Call/test/lazy",
    "Floor/function/lazy",
    "Core/test",
]


def main():
    data = json.load(open(sys.argv[1]))
    out = pathlib.Path(sys.argv[2])
    medians = {}
    failed = {}
    for bench in data["benchmarks"]:
        name = bench.get("run_name", bench["name"])
        if bench.get("error_occurred"):
            failed[name] = bench.get("error_message", "failed")
            continue
        if bench.get("aggregate_name") not in (None, "median"):
            continue
        medians[name] = bench

    context = data["context"]
    print(f"{context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
          f"{context['date']}; median of repetitions, CPU time.")
    print()
    print("| benchmark | µs per call | ns per input token | instructions per call | instructions per token | input tokens | records in | records out |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, bench in medians.items():
        if bench.get("big_o") or name.endswith(("_BigO", "_RMS")):
            continue
        per_call = bench["cpu_time"] / 1000 if bench["time_unit"] == "ns" else bench["cpu_time"]
        per_token = bench.get("per_token", 0) * 1e9
        instructions = bench.get("instructions", 0)
        tokens = bench.get("tokens", 0) or 1
        print(f"| {name} | {per_call:.2f} | {per_token:.1f} "
              f"| {instructions:,.0f} | {instructions / tokens:,.0f} "
              f"| {bench.get('tokens', 0):.0f} | {bench.get('records_in', 0):.0f} "
              f"| {bench.get('records_out', 0):.0f} |")
    for name, message in sorted(set(failed.items())):
        print(f"| {name} | failed: {message} | | | | | | |")

    # Against the floor, at each size: instructions (steady under load),
    # then time.
    print()
    print("| statements | Call/test ÷ Floor, instructions | time "
          "| the same with handles, instructions | time "
          "| Core/test ÷ Floor, instructions | time |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    sizes = sorted({int(n.rsplit("/", 1)[1]) for n in medians
                    if n.startswith("Floor/function/") and n.rsplit("/", 1)[1].isdigit()})
    rows = []

    def ratio(a, b):
        return f"{a / b:.2f}" if a and b else "n/a"

    for size in sizes:
        def value(series, field):
            bench = medians.get(f"{series}/{size}")
            if not bench:
                return None
            return bench["cpu_time"] / 1000 if field == "time" else bench.get(field)
        times = [value(s, "time") for s in SERIES]
        counts = [value(s, "instructions") for s in SERIES]
        rows.append((size, times))
        cells = []
        for macro, floor in ((0, 2), (3, 4), (5, 2)):
            cells += [ratio(counts[macro], counts[floor]), ratio(times[macro], times[floor])]
        print(f"| {size} | " + " | ".join(cells) + " |")

    with open(out / "per_call.dat", "w") as dat:
        dat.write("# statements " + " ".join(s.replace("/", "_") for s in SERIES) + "\n")
        for size, values in rows:
            dat.write(f"{size} " + " ".join("NaN" if v is None else f"{v:.4f}" for v in values) + "\n")

    # Linear growth: per-token cost at the largest size against that at 100.
    print()
    for series in SERIES:
        small = medians.get(f"{series}/100")
        large = medians.get(f"{series}/10000")
        if not (small and large):
            continue
        line = f"- {series}, per token at 10,000 statements ÷ at 100:"
        if small.get("instructions") and large.get("instructions"):
            growth = ((large["instructions"] / large["tokens"]) /
                      (small["instructions"] / small["tokens"]))
            line += f" instructions {growth:.2f},"
        line += f" time {large['per_token'] / small['per_token']:.2f} (1.00 is linear)"
        print(line)

if __name__ == "__main__":
    main()
