# Medians of the rounds of run.sh or run2.sh (the JSON in /tmp/wc-times), after over before a round.
import json, glob, statistics, collections
# medians of each run's medians (processor and real), base and new; ratio per round
def load(path):
    d = json.load(open(path))
    out = {}
    for b in d['benchmarks']:
        if b.get('aggregate_name') == 'median':
            out[b['run_name']] = (b['real_time'], b['cpu_time'], b['time_unit'])
    return out
rows = collections.defaultdict(lambda: {'base': [], 'new': []})
for w in ('base', 'new'):
    for r in (1, 2, 3, 4):
        for k in ('c', 'd'):
            try:
                m = load(f'/tmp/wc-times/{k}.{w}.{r}.json')
            except Exception as e:
                continue
            for name, v in m.items():
                rows[name][w].append((r, v))
peer = {'BM_ContainerCreateAndCommit': 'BM_ContainerCreateAndCommitPeerFsync', 'BM_DocumentSave': 'BM_PlainSavePeer'}
def med(xs): return statistics.median(xs) if xs else float('nan')
for name in sorted(rows):
    b = rows[name]['base']; n = rows[name]['new']
    br = med([v[0] for _, v in b]); bc = med([v[1] for _, v in b])
    nr = med([v[0] for _, v in n]); nc = med([v[1] for _, v in n])
    pairs = []
    for (r1, v1) in b:
        for (r2, v2) in n:
            if r1 == r2: pairs.append(v2[1] / v1[1])
    fn, arg = name.split('/', 1)
    pr = ''
    if fn in peer:
        pn = peer[fn] + '/' + arg
        if pn not in rows: pn += '/real_time'
        def ratio(w, idx):
            rs = []
            for (r, v) in rows[name][w]:
                for (r2, pv) in rows[pn][w]:
                    if r == r2: rs.append(v[idx] / pv[idx])
            return med(rs)
        pr = f' | peer real {ratio("base",0):.1f}x ({ratio("base",1):.1f}x) -> {ratio("new",0):.1f}x ({ratio("new",1):.1f}x)'
    print(f'{name} | {br:.3f} ({bc:.3f}) | {nr:.3f} ({nc:.3f}) | {med(pairs):.2f}x ({", ".join(f"{p:.2f}" for p in pairs)}){pr}')
