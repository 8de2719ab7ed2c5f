#!/usr/bin/python3
# python3-dbfread's iteration of dBASE tables, the outside peer of dbf_import_bench: writes the
# benchmark's tables (a text, a number, a date and a logical field) of 10^3, 10^4 and 10^5
# records and prints the best of five iterations over each.
import os
import struct
import sys
import tempfile
import time

from dbfread import DBF


def table(records):
    fields = [(b"NAME", b"C", 12, 0), (b"VALUE", b"N", 10, 2), (b"DAY", b"D", 8, 0),
              (b"OK", b"L", 1, 0)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH", 3, 124, 6, 15, records, header_length,
                                record_length) + bytes(17) + b"\x03" + bytes(2))
    for name, kind, length, decimals in fields:
        out += name.ljust(11, b"\0") + kind + bytes(4) + bytes([length, decimals]) + bytes(14)
    out += b"\r"
    for i in range(records):
        out += b" " + ("name %d" % i).encode().ljust(12)[:12] + (b"%10.2f" % (i * 0.25))
        out += ("2004022%d" % (1 + i % 9)).encode() + (b"T" if i % 2 else b"F")
    return bytes(out + b"\x1a")


for n in (1000, 10000, 100000):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "T.DBF")
        with open(path, "wb") as f:
            f.write(table(n))
        best = None
        for _ in range(5):
            start = time.perf_counter()
            count = sum(1 for _ in DBF(path, encoding="cp1252"))
            elapsed = time.perf_counter() - start
            best = elapsed if best is None or elapsed < best else best
        assert count == n
        print("%6d records: %.2f ms" % (n, best * 1000))
sys.exit(0)
