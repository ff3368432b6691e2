#!/usr/bin/env python3
"""Medians and overheads of the samples bench/e2e/run.sh records.

Each macro variant is set against its hand-written twin: the identity and
deep-copy floors against the plain functions, quarn-macros and the
least-work floor against the expansion written out. The
difference is what the macro costs: the call into the proc-macro server,
the macro's own work and the compiler's handling of what it returns.
"""

import csv
import statistics
import sys

TWINS = {
    "identity": "plain",
    "deep_copy": "plain",
    "quarn_macro": "quarn_hand",
    "least": "quarn_hand",
}
FUNCTIONS = 2000


def main():
    rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
    functions = int(sys.argv[2]) if len(sys.argv) > 2 else FUNCTIONS
    by_variant = {}
    for row in rows:
        by_variant.setdefault(row["variant"], []).append(row)

    def median(variant, field):
        return statistics.median(float(r[field]) for r in by_variant[variant])

    # Where perf counts no instructions (a machine without hardware
    # counters writes "<not supported>"), overheads are in CPU seconds.
    def counted(row):
        try:
            float(row["instructions"])
            return True
        except ValueError:
            return False

    have_instructions = all(counted(row) for row in rows)
    measure, unit, scale = (("instructions", "instructions (G)", 1e9)
                            if have_instructions else ("cpu_s", "CPU s", 1))

    print("| variant | runs | wall s | CPU s | instructions (G) | peak RSS (MiB) |")
    print("|---|---:|---:|---:|---:|---:|")
    for variant, samples in by_variant.items():
        instructions = (f"{median(variant, 'instructions') / 1e9:.3f}"
                        if have_instructions else "n/a")
        print(f"| {variant} | {len(samples)} | {median(variant, 'wall_s'):.2f} "
              f"| {median(variant, 'cpu_s'):.2f} | {instructions} "
              f"| {median(variant, 'max_rss_kb') / 1024:.0f} |")

    overheads = {}
    print()
    print(f"| macro | over | {unit} | per function | wall s "
          "| per function | peak RSS (MiB) |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for macro, twin in TWINS.items():
        if macro not in by_variant or twin not in by_variant:
            continue
        cost = median(macro, measure) - median(twin, measure)
        wall = median(macro, "wall_s") - median(twin, "wall_s")
        rss = (median(macro, "max_rss_kb") - median(twin, "max_rss_kb")) / 1024
        overheads[macro] = cost
        per_function = (f"{cost / functions / 1e6:+.2f} M" if have_instructions
                        else f"{cost / functions * 1e6:+.0f} µs")
        print(f"| {macro} | {twin} | {cost / scale:+.3f} "
              f"| {per_function} "
              f"| {wall:+.2f} | {wall / functions * 1e6:+.0f} µs "
              f"| {rss:+.0f} |")

    if "quarn_macro" in overheads and "deep_copy" in overheads:
        ratio = overheads["quarn_macro"] / overheads["deep_copy"]
        verdict = "met" if ratio <= 0.5 else "NOT met"
        print()
        print(f"quarn-macros overhead / deep-copy overhead ({measure}) = {ratio:.2f} "
              f"(target at most 0.50: {verdict})")
    if "least" in overheads and "deep_copy" in overheads:
        print(f"least-work floor overhead / deep-copy overhead = "
              f"{overheads['least'] / overheads['deep_copy']:.2f}")
    if "quarn_macro" in overheads and "least" in overheads:
        print(f"quarn-macros overhead / least-work floor overhead = "
              f"{overheads['quarn_macro'] / overheads['least']:.2f}")


if __name__ == "__main__":
    main()
