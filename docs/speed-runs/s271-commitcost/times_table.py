#!/usr/bin/env python3
# Medians of the rounds' medians (real, processor) and the rounds' after/before ratios.
import json, glob, statistics as st, sys, re
rounds = sorted({int(re.search(r'run\.(\d+)\.', f).group(1)) for f in glob.glob('run.*.json')})
def med(r, w):
    d = json.load(open(f'run.{r}.{w}.json'))
    out = {}
    for b in d['benchmarks']:
        if b.get('aggregate_name') == 'median':
            out[b['run_name']] = (b['real_time'], b['cpu_time'])
    return out
data = {(r, w): med(r, w) for r in rounds for w in ('base', 'new')}
names = [n for n in data[(rounds[0], 'base')].keys()]
for r in rounds: names = [n for n in names if n in data[(r,'base')]]
print('| benchmark | before, ms real (processor) | after | after / before, processor | the rounds |')
print('|---|---:|---:|---|---|')
for n in names:
    b = [data[(r, 'base')][n] for r in rounds]; a = [data[(r, 'new')][n] for r in rounds]
    ratios = [x[1] / y[1] for x, y in zip(a, b)]
    f = lambda xs: f'{st.median(x[0] for x in xs):.3f} ({st.median(x[1] for x in xs):.3f})'
    print(f'| `{n}` | {f(b)} | {f(a)} | {st.median(ratios):.2f}x | ' + ', '.join(f'{x:.2f}' for x in ratios) + ' |')
# to the synced peer, per round medians
print()
for size in ('10000', '100000'):
    for w in ('base', 'new'):
        pr = [r for r in rounds if f'BM_ContainerCreateAndCommitPeerFsync/{size}/real_time' in data[(r, w)]]
        rr = [data[(r, w)][f'BM_ContainerCreateAndCommit/{size}'][0] / data[(r, w)][f'BM_ContainerCreateAndCommitPeerFsync/{size}/real_time'][0] for r in pr]
        pp = [data[(r, w)][f'BM_ContainerCreateAndCommit/{size}'][1] / data[(r, w)][f'BM_ContainerCreateAndCommitPeerFsync/{size}/real_time'][1] for r in pr]
        pk = [data[(r, w)][f'BM_ContainerCreateAndCommitPeerFsync/{size}/real_time'] for r in pr]
        print('peer', size, w, [f'{a:.3f} ({b:.3f})' for a, b in pk])
        print(f'create/peerFsync {size} {w}: real {st.median(rr):.2f}x ({", ".join(f"{x:.2f}" for x in rr)}), processor {st.median(pp):.1f}x')
        rr = [data[(r, w)][f'BM_ContainerReopenAndRead/{size}'][0] / data[(r, w)][f'BM_ContainerReopenAndReadPeer/{size}'][0] for r in rounds]
        print(f'reopen/peer {size} {w}: real {st.median(rr):.1f}x')
