#!/usr/bin/env python3
"""Writes every PPD that the openprinting-ppds driver lists to standard output, with what
libcups's ppdOpenFile and ppdFindAttr answer for the keys named on the command line. Per PPD:
its name on a line; per key a line holding "-" when libcups has no value, else the value in
hexadecimal; its length in bytes on a line; then its bytes. The driver keeps its PPDs in one
compressed archive, read once here instead of once per PPD; libcups is called from here so
that it runs outside the sanitizers of the test program. With --largest it writes only the bytes
of the largest PPD the driver lists (for the benchmarks)."""
import base64
import ctypes
import importlib.machinery
import importlib.util
import lzma
import os
import sys
import tempfile

DRIVER = "/usr/lib/cups/driver/openprinting-ppds"
PPD_MAX_NAME = 41
PPD_MAX_TEXT = 81


class PPDAttr(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * PPD_MAX_NAME), ("spec", ctypes.c_char * PPD_MAX_NAME),
                ("text", ctypes.c_char * PPD_MAX_TEXT), ("value", ctypes.c_char_p)]


def main():
    keys = [k.encode("ascii") for k in sys.argv[1:]]
    cups = ctypes.CDLL("libcups.so.2")
    cups.ppdOpenFile.restype = ctypes.c_void_p
    cups.ppdOpenFile.argtypes = [ctypes.c_char_p]
    cups.ppdFindAttr.restype = ctypes.POINTER(PPDAttr)
    cups.ppdFindAttr.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    cups.ppdClose.argtypes = [ctypes.c_void_p]
    loader = importlib.machinery.SourceFileLoader("openprinting_ppds_driver", DRIVER)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    driver = importlib.util.module_from_spec(spec)
    loader.exec_module(driver)
    ppds = driver.load()
    archive = lzma.decompress(base64.b64decode(ppds["ARCHIVE"].encode("ASCII")))
    out = sys.stdout.buffer
    if keys == [b"--largest"]:
        listed = [entry for name, entry in ppds.items() if name != "ARCHIVE" and entry[2]]
        start, length = max(listed, key=lambda entry: entry[1])[:2]
        out.write(archive[start:start + length])
        out.flush()
        return
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "printer.ppd")
        for name, entry in ppds.items():
            if name == "ARCHIVE" or not entry[2]:  # only the PPDs the driver lists
                continue
            data = archive[entry[0]:entry[0] + entry[1]]
            with open(path, "wb") as f:
                f.write(data)
            ppd = cups.ppdOpenFile(path.encode())
            if not ppd:
                continue  # libcups refuses it: nothing to compare with
            out.write(name.encode("utf-8", "replace") + b"\n")
            for key in keys:
                attr = cups.ppdFindAttr(ppd, key, None)
                value = attr.contents.value if attr else None
                out.write((value.hex().encode() if value else b"-") + b"\n")
            cups.ppdClose(ppd)
            out.write(b"%d\n" % len(data))
            out.write(data)
    out.flush()


if __name__ == "__main__":
    main()
