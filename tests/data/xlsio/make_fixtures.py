#!/usr/bin/python3
# Writes the Excel import's hand-made fixtures and records python3-xlrd's reading of every
# fixture in readings.txt (file, BIFF version, then per cell: sheet, row, column, kind, value),
# which the tests compare their own reading with. Run by make_fixtures.sh, from this folder.
import struct
import xlrd

def rec(rid, body=b""):
    return struct.pack("<HH", rid, len(body)) + body

def number(row, col, v):
    return rec(0x0203, struct.pack("<HHHd", row, col, 15, v))

def rk(row, col, v):
    return rec(0x027E, struct.pack("<HHHI", row, col, 15, v))

def label(row, col, text):
    raw = text.encode("cp1252")
    return rec(0x0204, struct.pack("<HHHH", row, col, 15, len(raw)) + raw)

def boolean(row, col, v):
    return rec(0x0205, struct.pack("<HHHBB", row, col, 15, 1 if v else 0, 0))

def mulrk(row, first, values):
    body = struct.pack("<HH", row, first)
    for v in values:
        body += struct.pack("<HI", 15, v)
    return rec(0x00BD, body + struct.pack("<H", first + len(values) - 1))

EOF_ = rec(0x000A)

def cells():
    return (number(0, 0, 2.5) + rk(1, 0, (42 << 2) | 2) + rk(2, 0, (1234 << 2) | 3) +
            mulrk(3, 0, [(7 << 2) | 2, (8 << 2) | 2, (9 << 2) | 2]) + label(0, 1, "Caf\xe9") +
            boolean(1, 1, True) + number(4, 2, -0.5))

def codepage(cp):
    return rec(0x0042, struct.pack("<H", cp))

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

# BIFF2 and BIFF3 worksheets: their own BOF ids; a BIFF2 NUMBER has no XF word but three
# attribute bytes.
write("biff2.xls", rec(0x0009, struct.pack("<HH", 2, 0x0010)) +
      rec(0x0003, struct.pack("<HH3sd", 0, 0, b"\0\0\0", 1.5)) + EOF_)
write("biff3.xls", rec(0x0209, struct.pack("<HHH", 0, 0x0010, 0)) + number(0, 0, 1.5) + EOF_)
write("biff4.xls", rec(0x0409, struct.pack("<HHH", 0, 0x0010, 0)) + codepage(1252) + cells() + EOF_)

# A BIFF5 workbook stream: globals with two BOUNDSHEETs, then the two sheets.
def bof5(kind):
    return rec(0x0809, struct.pack("<HHHH", 0x0500, kind, 0x0DBB, 0x07CC))

def boundsheet(pos, name):
    raw = name.encode("cp1252")
    return rec(0x0085, struct.pack("<IBBB", pos, 0, 0, len(raw)) + raw)

sheets = [("Values", cells()), ("Second", label(0, 0, "Second sheet") + number(1, 0, 3))]
globals_len = len(bof5(5)) + len(codepage(1252)) + sum(len(boundsheet(0, n)) for n, _ in sheets) + 4
stream = bof5(5) + codepage(1252)
pos = globals_len
bodies = b""
for name, body in sheets:
    stream += boundsheet(pos, name)
    sheet = bof5(0x10) + body + EOF_
    bodies += sheet
    pos += len(sheet)
stream += EOF_ + bodies
write("biff5-workbook.bin", stream)

# The hand-made fixtures carry no XF records: xlrd is told that every XF is a plain number
# format, as the import treats cells without formats.
import collections
_initialise = xlrd.book.Book.initialise_format_info
def _initialise_plain(self):
    _initialise(self)
    self._xf_index_to_xl_type_map = collections.defaultdict(lambda: xlrd.XL_CELL_NUMBER)
xlrd.book.Book.initialise_format_info = _initialise_plain

with open("readings.txt", "w") as out:
    for name in ["biff2.xls", "biff3.xls", "biff4.xls", "biff5-workbook.bin", "cells-biff8.xls",
                 "formulas-biff8.xls"]:
        book = xlrd.open_workbook(name)
        out.write("%s\t%d\n" % (name, book.biff_version))
        for sheet in book.sheets():
            for row in range(sheet.nrows):
                for col in range(sheet.ncols):
                    cell = sheet.cell(row, col)
                    if cell.ctype == xlrd.XL_CELL_EMPTY:
                        continue
                    kind = {xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_TEXT: "text",
                            xlrd.XL_CELL_BOOLEAN: "boolean",
                            xlrd.XL_CELL_ERROR: "error"}.get(cell.ctype, "other")
                    # Texts: a line feed written as \n (the readings are one cell a line);
                    # errors: the BIFF error code.
                    if kind == "text":
                        value = cell.value.replace("\n", "\\n")
                    elif kind == "error":
                        value = "%d" % cell.value
                    else:
                        value = repr(float(cell.value))
                    out.write("\t%s\t%d\t%d\t%s\t%s\n" % (sheet.name, row, col, kind, value))
