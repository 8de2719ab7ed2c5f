#!/usr/bin/python3
"""Makes the LibreOffice RTF fixture with footnotes and fields, and LibreOffice's text of it.

notes_fields.fodt (a flat ODT with bold words, two footnotes, a page-number field and a fixed
date) is converted by `soffice --headless --convert-to rtf` (libreoffice-writer) into
notes_fields.rtf; that file is converted again by `soffice --convert-to "txt:Text
(encoded):UTF8"` into notes_fields.txt, LibreOffice's own plain text of the RTF."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def soffice(profile, target, source):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                    '--convert-to', target, source, '--outdir', HERE], check=True)


def main():
    with tempfile.TemporaryDirectory() as profile:
        soffice(profile, 'rtf', os.path.join(HERE, 'notes_fields.fodt'))
        soffice(profile, 'txt:Text (encoded):UTF8', os.path.join(HERE, 'notes_fields.rtf'))


if __name__ == '__main__':
    main()
