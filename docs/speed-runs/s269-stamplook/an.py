import json, statistics, sys
def med(f, key):
    d = json.load(open(f))
    out = {}
    for b in d["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b[key]
    return out
names = None
for key in ("cpu_time", "real_time"):
    print("==", key)
    rows = {}
    for r in (1, 2, 3):
        b = med(f"/tmp/stamplook-times/before-{r}.json", key)
        a = med(f"/tmp/stamplook-times/after-{r}.json", key)
        for n in b:
            rows.setdefault(n, []).append((b[n], a[n]))
    for n, v in rows.items():
        rat = [x[1] / x[0] for x in v]
        print(f"{n:40s} before {statistics.median(x[0] for x in v):8.3f} after {statistics.median(x[1] for x in v):8.3f}  a/b {statistics.median(rat):.2f}x  ({', '.join(f'{q:.2f}' for q in rat)})")
