#!/usr/bin/python3
"""Makes the LibreOffice Word 97 table fixture and antiword's text of it.

simple_table.fodt (a flat ODT with a paragraph, a table of three rows and three columns of
3, 4 and 5 cm, and a paragraph) is converted by `soffice --headless --convert-to
doc:"MS Word 97"` (libreoffice-writer) into simple_table.doc; `antiword -w 0` then writes its
text, the table's rows as lines of cells between bars, into simple_table.txt."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', 'doc:MS Word 97', os.path.join(HERE, 'simple_table.fodt'),
                        '--outdir', HERE], check=True)
    text = subprocess.run(['antiword', '-w', '0', os.path.join(HERE, 'simple_table.doc')],
                          check=True, capture_output=True).stdout
    with open(os.path.join(HERE, 'simple_table.txt'), 'wb') as f:
        f.write(text)


if __name__ == '__main__':
    main()
