#!/usr/bin/python3
# Opens the Excel file with python3-xlrd and prints the seconds the open took (the interpreter's
# start and the module's import not counted): the Excel import benchmark's outside peer. The
# benchmark's worksheets carry no XF records, which xlrd is told to read as plain numbers.
import collections
import sys
import time

import xlrd

_initialise = xlrd.book.Book.initialise_format_info


def _initialise_plain(self):
    _initialise(self)
    self._xf_index_to_xl_type_map = collections.defaultdict(lambda: xlrd.XL_CELL_NUMBER)


xlrd.book.Book.initialise_format_info = _initialise_plain
start = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
elapsed = time.perf_counter() - start
assert sheet.nrows > 0
print(elapsed)
