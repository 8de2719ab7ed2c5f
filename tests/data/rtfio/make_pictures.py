#!/usr/bin/python3
"""Makes the LibreOffice RTF fixture and the bytes its pictures hold.

pictures.fodt (a flat ODT with a PNG and a JPEG picture, a footnote, a page-number and a date
field) is converted by `soffice --headless --convert-to rtf` (libreoffice-writer) into
pictures.rtf; the hex digits of each picture group are then decoded by binascii.unhexlify into
pictures-<n>.<kind>, the bytes the hex picture stream must give for that group."""
import binascii
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = {b'pngblip': 'png', b'jpegblip': 'jpg', b'emfblip': 'emf', b'wmetafile8': 'wmf'}


def convert():
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', 'rtf', os.path.join(HERE, 'pictures.fodt'),
                        '--outdir', HERE], check=True)


def pictures(rtf):
    """(kind, hex text) of each picture group: from after its format word to its close."""
    for m in re.finditer(rb'\\(pngblip|jpegblip|emfblip|wmetafile8)[ \r\n]', rtf):
        end = rtf.index(b'}', m.end())
        yield KINDS[m.group(1)], rtf[m.end():end]


def main():
    convert()
    rtf = open(os.path.join(HERE, 'pictures.rtf'), 'rb').read()
    for n, (kind, digits) in enumerate(pictures(rtf), 1):
        data = binascii.unhexlify(re.sub(rb'[ \r\n]', b'', digits))
        with open(os.path.join(HERE, 'pictures-%d.%s' % (n, kind)), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
