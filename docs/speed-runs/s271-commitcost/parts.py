#!/usr/bin/env python3
# A value's instructions by part, from callgrind files of the whole create and commit.
import sys, subprocess, re
parts = [
  ('the object\'s make (`CMCreateObject`)', ['CMCreateObject']),
  ('the value\'s make (`CMNewValue`)', ['CMNewValue']),
  ('the write, the library\'s (`CMWriteValueData` less the handler)', ['CMWriteValueData', '-cmtest::(anonymous namespace)::Write(', '-cmtest::(anonymous namespace)::SetPos(']),
  ('the write, the stream handler\'s (`SetPos`, `Write`, `fwrite`)', ['cmtest::(anonymous namespace)::Write(', 'cmtest::(anonymous namespace)::SetPos(']),
  ('the release and the drop', ['CMReleaseValue', 'CMDropObject']),
  ('the commit: its table writer (`WriteToc`, with its notes and the cleared growth)', ['cm::WriteToc(CMContainerRec']),
  ('the commit: the rest (`Commit` less the writer: the table\'s and the label\'s writes)', ['cm::Commit(', '-cm::WriteToc(CMContainerRec']),
  ('the open and the finish\'s own (less the commit)', ['CMOpenNewContainer', 'CMDeclareProperty', 'CMDeclareType', 'CMFinishContainer', '-cm::Commit(']),
]
def incl(f):
    out = subprocess.run(['callgrind_annotate', '--inclusive=yes', '--threshold=100', f], capture_output=True, text=True).stdout
    d = {}
    for l in out.splitlines():
        m = re.match(r'^\s*([\d,]+)\s+\([^)]*\)\s+\S*?:(.*)$', l)
        if m and 'clone .cold' not in m.group(2):
            name = m.group(2); v = int(m.group(1).replace(',', ''))
            if name not in d: d[name] = v
        m2 = re.match(r'^\s*([\d,]+)\s+\(100.0%\)\s+PROGRAM TOTALS', l)
        if m2: d['TOTAL'] = int(m2.group(1).replace(',', ''))
    return d
files = sys.argv[1:]
ds = []
for f in files:
    n = int(f.split('.')[-2])
    ds.append((n, incl(f)))
def get(d, key):
    # exact-prefix match, first (largest inclusive; the recursive cold clone excluded)
    for k, v in d.items():
        if k.startswith(key) and '.cold' not in k: return v
    return 0
print('| part | ' + ' | '.join(f'{f.split("/")[-1]}' for f in files) + ' |')
for name, keys in parts + [('the benchmark\'s own loop', None), ('the whole', None)]:
    row = []
    for n, d in ds:
        if name == 'the whole': v = d['TOTAL']
        elif keys is None:
            # the benchmark's own loop: the whole less every library call it makes
            v = d['TOTAL'] - sum(get(d, k) for k in ['CMCreateObject','CMNewValue','CMWriteValueData','CMReleaseValue','CMDropObject','CMFinishContainer','CMOpenNewContainer','CMDeclareProperty','CMDeclareType'])
        else:
            v = 0
            for k in keys:
                if k.startswith('-'): v -= get(d, k[1:])
                else: v += get(d, k)
        row.append(f'{v / n:,.1f}')
    print(f'| {name} | ' + ' | '.join(row) + ' |')
