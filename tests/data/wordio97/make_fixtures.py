#!/usr/bin/python3
"""Makes the Word 97 import's LibreOffice fixtures.

Each flat ODT here (*.fodt) is converted by `soffice --headless --convert-to doc:"MS Word 97"`
(libreoffice-writer) into the .doc beside it, and `antiword` writes the body text it reads from
that .doc into the .txt beside it: the text the import is compared with.

With --paragraphs N --out DIR it makes DIR/paragraphs-N.doc instead: N short paragraphs
("Paragraph 1.", ...), the documents the import benchmark opens (too large to keep in the
repository)."""
import argparse
import glob
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FODT_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
             'office:mimetype="application/vnd.oasis.opendocument.text">\n'
             '<office:body><office:text>\n')
FODT_TAIL = '</office:text></office:body></office:document>\n'


def convert(source, outdir):
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', 'doc:MS Word 97', source, '--outdir', outdir],
                       check=True, stdout=subprocess.DEVNULL)
    return os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + '.doc')


def body_text(doc):
    # -w 0: no wrapping, so each paragraph is one line.
    return subprocess.run(['antiword', '-w', '0', '-m', 'UTF-8.txt', doc], check=True,
                          stdout=subprocess.PIPE).stdout


def paragraphs(count, outdir):
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'paragraphs-%d.fodt' % count)
        with open(source, 'w', encoding='utf-8') as f:
            f.write(FODT_HEAD)
            for i in range(count):
                # Short paragraphs: a text holds a few million characters at most.
                f.write('<text:p>Paragraph %d.</text:p>\n' % (i + 1))
            f.write(FODT_TAIL)
        made = convert(source, work)
        target = os.path.join(outdir, os.path.basename(made))
        shutil.move(made, target)
    print(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--paragraphs', type=int)
    parser.add_argument('--out')
    args = parser.parse_args()
    if args.paragraphs:
        paragraphs(args.paragraphs, args.out or os.getcwd())
        return
    for source in sorted(glob.glob(os.path.join(HERE, '*.fodt'))):
        doc = convert(source, HERE)
        with open(os.path.splitext(doc)[0] + '.txt', 'wb') as f:
            f.write(body_text(doc))


if __name__ == '__main__':
    main()
