import json,statistics,sys
OUT='/tmp/savefirst-times2'
PEER={'BM_DocumentSave':'BM_PlainSavePeer','BM_DocumentResave':'BM_PlainResavePeer','BM_DocumentReopen':'BM_PlainReopenPeer'}
def med(path,field):
    d=json.load(open(path));r={}
    for b in d['benchmarks']:
        if b.get('aggregate_name')=='median': r[b['run_name']]=b[field]
    return r
rounds=[1,2,3]
rows=[f'{b}/{n}' for b in ['BM_DocumentSave','BM_DocumentResave'] for n in (1000,10000,100000)]
rows+= [f'{b}/{n}' for b in ['BM_PlainSavePeer'] for n in (1000,10000,100000)]
rows+= [f'{b}/{n}/real_time' for b in ['BM_PlainResavePeer'] for n in (1000,10000,100000)]
data={(w,r,f):med(f'{OUT}/d.{w}.{r}.json',f) for w in ('base','new') for r in rounds for f in ('real_time','cpu_time')}
for name in rows:
    def m(w,f): return statistics.median(data[(w,r,f)][name] for r in rounds)
    ratios=[data[('new',r,'cpu_time')][name]/data[('base',r,'cpu_time')][name] for r in rounds]
    base,n=name.split('/')[:2]
    extra=''
    if base in PEER:
        pn=PEER[base]+'/'+n+('/real_time' if PEER[base]=='BM_PlainResavePeer' else '')
        tp=lambda w,f: statistics.median(data[(w,r,f)][name]/data[(w,r,f)][pn] for r in rounds)
        extra=f"| {tp('base','real_time'):.1f}x ({tp('base','cpu_time'):.1f}x) | {tp('new','real_time'):.1f}x ({tp('new','cpu_time'):.1f}x) "
    print(f"| `{name}` | {m('base','real_time'):.3f} ({m('base','cpu_time'):.3f}) | {m('new','real_time'):.3f} ({m('new','cpu_time'):.3f}) {extra}| {statistics.median(ratios):.2f}x ({', '.join(f'{x:.2f}' for x in ratios)}) |")
