#!/usr/bin/env python3
"""Every symbol the program, its library and its extension modules use is defined by them or
by the libraries they load: a function declared and never defined links into a shared library
without a word and ends the program with a symbol lookup error when it is first called.

Usage: defined_symbols_test.py FILE-OR-FOLDER... (folders: their *.vlx and *.so files)."""
import glob
import os
import re
import subprocess
import sys

# The sanitizers' runtimes are linked into the executables only; their entry points are
# undefined in the shared objects of a sanitizer build.
SANITIZER = re.compile(r"^_*(asan|ubsan|lsan|tsan|msan|sanitizer|interceptor)_")


def files(arguments):
    for given in arguments:
        if os.path.isdir(given):
            yield from sorted(glob.glob(os.path.join(given, "*.vlx")) +
                              glob.glob(os.path.join(given, "*.so")))
        else:
            yield given


def undefined(path):
    result = subprocess.run(["ldd", "-r", path], capture_output=True, text=True)
    found = re.findall(r"undefined symbol: (\S+)", result.stdout + result.stderr)
    return sorted({s for s in found if not SANITIZER.match(s)})


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    checked = 0
    for path in files(sys.argv[1:]):
        checked += 1
        missing = undefined(path)
        if missing:
            failed = True
            shown = subprocess.run(["c++filt"] + missing, capture_output=True, text=True).stdout
            print(f"{path}: undefined symbols:\n{shown}", file=sys.stderr)
    if checked == 0:
        print("defined symbols: nothing to check", file=sys.stderr)
        return 1
    print(f"defined symbols: {checked} files checked")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
