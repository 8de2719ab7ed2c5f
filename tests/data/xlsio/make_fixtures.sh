#!/bin/sh
# Makes the Excel import's workbook fixtures, once; the files are committed, so the tests need
# neither LibreOffice nor xlrd:
#   cells-biff8.xls, formulas-biff8.xls
#                     from the flat ODS sources by LibreOffice (libreoffice-calc):
#                     soffice --headless --convert-to xls:"MS Excel 97" cells.fods
#                     (formulas.fods: formulas with number, boolean, error and text results,
#                     16-bit texts, a text of two lines and one long enough to be split between
#                     the shared-string table's records, a wide column and a tall row)
#   rich-text-biff8.xls
#                     from rich-text.fods the same way: texts with bold, red and larger italic
#                     blue runs in one cell, a bold green cell on yellow, a number in "#,##0.00"
#                     and a 14 pt underlined text
#   names-dates.xls   from names-dates.fods the same way: formulas of two sheets (SUM of the
#                     name "Values" on the other sheet, 3D references, IF, ROUND, DATE,
#                     AVERAGE, CONCATENATE, TRUE()), a date and a DATE in a date format, and the
#                     print titles of the first row
#   lookups.xls       from lookups.fods the same way (LOOKUP, INDEX, ROW, COLUMN, VLOOKUP), then
#                     every FORMULA's saved result set to 999 (stale_results.py), so that a
#                     test sees which formulas the import calculates
#   names-dates-biff5.xls
#                     from names-dates.xls by Gnumeric: ssconvert -T Gnumeric_Excel:excel_biff7
#                     (BIFF5 in a compound file; its CODEPAGE says 1200 and its EXTERNSHEET
#                     lengths leave out the type character)
#   biff2.xls, biff3.xls, biff4.xls, biff5-workbook.bin: written byte by byte by
#                     make_fixtures.py (LibreOffice 7.4 no longer writes "MS Excel 95": its
#                     export of it fails), which also records python3-xlrd's reading of every
#                     fixture in readings.txt.
# Run from this folder.
set -e
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
out=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to 'xls:MS Excel 97' \
    --outdir "$out" cells.fods formulas.fods names-dates.fods lookups.fods rich-text.fods \
    >/dev/null
mv "$out/cells.xls" cells-biff8.xls
mv "$out/formulas.xls" formulas-biff8.xls
mv "$out/names-dates.xls" names-dates.xls
mv "$out/rich-text.xls" rich-text-biff8.xls
/usr/bin/python3 stale_results.py "$out/lookups.xls" lookups.xls
rm "$out/lookups.xls"
rmdir "$out"
HOME="$profile" ssconvert -T Gnumeric_Excel:excel_biff7 names-dates.xls names-dates-biff5.xls
/usr/bin/python3 make_fixtures.py
