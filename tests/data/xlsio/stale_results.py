"""Copies an Excel 97 workbook of LibreOffice with the saved results of the FORMULA records in
rows 4 to 6, columns A to C, set to 999. Usage: stale_results.py from.xls to.xls"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'\x06\x00')
while at >= 0:
    if at + 18 <= len(data):
        length, row, col = struct.unpack_from('<HHH', data, at + 2)
        if 20 <= length <= 80 and 3 <= row <= 5 and col <= 2:
            struct.pack_into('<d', data, at + 10, 999.0)
    at = data.find(b'\x06\x00', at + 1)
open(sys.argv[2], 'wb').write(data)
