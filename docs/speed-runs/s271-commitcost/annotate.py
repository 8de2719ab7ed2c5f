#!/usr/bin/env python3
# Per-instruction self counts of one function from a callgrind file written with --dump-instr=yes,
# beside the library's disassembly.
import sys, re, subprocess, collections
out, lib, fname = sys.argv[1], sys.argv[2], sys.argv[3]
counts = collections.Counter(); calls = collections.Counter()
fnames = {}; cur = None; subpos = None; incall = False; callee = None
for line in open(out):
    line = line.rstrip('\n')
    m = re.match(r'^fn=\((\d+)\)(?: (.*))?$', line)
    if m:
        if m.group(2): fnames[m.group(1)] = m.group(2)
        cur = fnames[m.group(1)]; subpos = None; continue
    m = re.match(r'^c(fn)=\((\d+)\)(?: (.*))?$', line)
    if m:
        if m.group(3): fnames[m.group(2)] = m.group(3)
        callee = fnames[m.group(2)]; continue
    if line.startswith('calls='): incall = True; continue
    m = re.match(r'^(0x[0-9a-f]+|\+\d+|-\d+|\*)\s+(\S+)\s+(\d+)', line)
    if m and cur is not None:
        a = m.group(1)
        if a.startswith('0x'): subpos = int(a, 16)
        elif a.startswith('+'): subpos += int(a[1:])
        elif a.startswith('-'): subpos -= int(a[1:])
        if incall:
            calls[(subpos, callee)] += int(m.group(3)); incall = False
        elif cur.startswith(fname):
            counts[subpos] += int(m.group(3))
        continue
if not counts: sys.exit('none')
lo, hi = min(counts), max(counts)
# callgrind addresses are load addresses; find the symbol's offset
syms = subprocess.run(['nm', '-C', lib], capture_output=True, text=True).stdout
dis = subprocess.run(['objdump', '-d', '--no-show-raw-insn', '-C', lib], capture_output=True, text=True).stdout
print('total', sum(counts.values()), 'range', hex(lo), hex(hi))
base = int(sys.argv[4], 16) if len(sys.argv) > 4 else 0
for l in dis.splitlines():
    m = re.match(r'^\s*([0-9a-f]+):\s+(.*)$', l)
    if not m: continue
    a = int(m.group(1), 16) + base
    if lo <= a <= hi + 16:
        c = counts.get(a, 0)
        cs = [(k[1], v) for k, v in calls.items() if k[0] == a]
        print(f'{c:>10} {m.group(1)} {m.group(2)}' + ''.join(f'   <call {n[:50]} {v}>' for n, v in cs))
