#!/usr/bin/env python3
"""Prints each benchmark's time over its peer's (the benchmark of the same name with "Peer"
after the function name and the same arguments) from Google Benchmark JSON output; with
repetitions, the medians are compared.

    build/run/bench/list_bench --benchmark_repetitions=3 --benchmark_format=json > l.json
    bench/ratios.py l.json
"""
import json
import sys


def times(path):
    with open(path) as f:
        data = json.load(f)
    medians, plain = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name") == "median":
            medians[name] = b["real_time"]
        elif b.get("run_type", "iteration") == "iteration":
            plain.setdefault(name, b["real_time"])
    return medians or plain


def main():
    for path in sys.argv[1:]:
        t = times(path)
        for name, ours in t.items():
            fn, _, args = name.partition("/")
            if fn.endswith("Peer"):
                continue
            peer = t.get(fn + "Peer" + ("/" + args if args else ""))
            if peer:
                print(f"{name:50s} {ours / peer:8.2f}")


if __name__ == "__main__":
    main()
