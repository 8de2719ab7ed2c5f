#!/usr/bin/python3
"""Makes a sheet in LibreOffice Calc, run headless and driven through python3-uno, makes the
given edits on it and writes the sheet out as CSV, for the sheet tests to compare with.

Usage: calc_peer_edits.py OUT.csv EDIT...
  set:COL:ROW:TEXT      a number, or a formula when TEXT starts with "="
  insrows:ROW:COUNT     delrows:ROW:COUNT     inscols:COL:COUNT     delcols:COL:COUNT
  insright:COL:ROW      insdown:COL:ROW       delleft:COL:ROW       delup:COL:ROW   (one cell)
Columns and rows count from 1. The office runs with a profile of its own in a folder beside
the output, removed with the office closed before the script ends.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellRangeAddress
from com.sun.star.sheet.CellInsertMode import DOWN, RIGHT, ROWS, COLUMNS
from com.sun.star.sheet.CellDeleteMode import UP, LEFT
from com.sun.star.sheet.CellDeleteMode import ROWS as DELETE_ROWS
from com.sun.star.sheet.CellDeleteMode import COLUMNS as DELETE_COLUMNS


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def area(col, row, end_col, end_row):
    a = CellRangeAddress()
    a.Sheet = 0
    a.StartColumn, a.StartRow = col - 1, row - 1
    a.EndColumn, a.EndRow = end_col - 1, end_row - 1
    return a


def connect(pipe, office):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.time() + 90
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.time() > deadline or office.poll() is not None:
                raise
            time.sleep(0.3)


def edit(sheet, step):
    kind, *args = step.split(":", 3)
    if kind == "set":
        col, row, text = int(args[0]), int(args[1]), args[2]
        cell = sheet.getCellByPosition(col - 1, row - 1)
        if text.startswith("="):
            cell.setFormula(text)
        else:
            cell.setValue(float(text))
        return
    a, b = int(args[0]), int(args[1])
    if kind == "insrows":
        sheet.insertCells(area(1, a, 1, a + b - 1), ROWS)
    elif kind == "delrows":
        sheet.removeRange(area(1, a, 1, a + b - 1), DELETE_ROWS)
    elif kind == "inscols":
        sheet.insertCells(area(a, 1, a + b - 1, 1), COLUMNS)
    elif kind == "delcols":
        sheet.removeRange(area(a, 1, a + b - 1, 1), DELETE_COLUMNS)
    elif kind == "insright":
        sheet.insertCells(area(a, b, a, b), RIGHT)
    elif kind == "insdown":
        sheet.insertCells(area(a, b, a, b), DOWN)
    elif kind == "delleft":
        sheet.removeRange(area(a, b, a, b), LEFT)
    elif kind == "delup":
        sheet.removeRange(area(a, b, a, b), UP)
    else:
        raise SystemExit("unknown edit " + step)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    out = os.path.abspath(sys.argv[1])
    profile = tempfile.mkdtemp(prefix="calc-peer-", dir=os.path.dirname(out))
    pipe = "vorlano_calc_peer_%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
         "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
         "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        context = connect(pipe, office)
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        document = desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        sheet = document.Sheets.getByIndex(0)
        for step in sys.argv[2:]:
            edit(sheet, step)
        document.calculateAll()
        # Comma-separated, quoted with ", UTF-8, from the first line; values as shown.
        document.storeToURL(uno.systemPathToFileUrl(out),
                            (prop("FilterName", "Text - txt - csv (StarCalc)"),
                             prop("FilterOptions", "44,34,76,1")))
        document.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
        office.wait(timeout=60)
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
