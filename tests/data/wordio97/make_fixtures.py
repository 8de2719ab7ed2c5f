#!/usr/bin/python3
"""Makes the Word 97 import's LibreOffice fixtures, once; the files are committed, so the tests
need no LibreOffice.

Each flat ODT (*.fodt) or RTF (*.rtf) here, or only those named on the command line, is
converted by
`soffice --headless --convert-to doc:"MS Word 97"` (libreoffice-writer) into the .doc beside it;
for the sources in TEXTS `antiword -w 0` writes the body text it reads from that .doc into the
.txt beside it: the text the import is compared with.

  paragraphs       paragraphs with accents, quotes and a dash (A4, margins 2.5 / 2 cm)
  fields           a page number and a date field of the picture dd.MM.yyyy
  simple_table     a paragraph, a table of three rows and columns of 3, 4 and 5 cm, a paragraph
  headers          mirrored pages with their own left, right and first page headers and footers
  plain_headers    one header and footer, no facing pages, margins 3 / 2 / 2.5 / 2 cm
  floating_header  a header holding a text box (a floating object) and a footer
  embedded_object  a paragraph, an embedded spreadsheet of two rows as a character (6 x 2 cm),
                   a paragraph: the .doc keeps it as the storage "ObjectPool/_<id>"
  index_entries    index entries (XE fields): plain, a sub-entry "fruit:pear", one over a word
  pagenum          three pages, "Page <page number>" in the header, "Pages: <page count>" in the
                   footer
  notes            two footnotes (1, 2) and two endnotes (i, ii) between them, in one paragraph
  named_styles     (RTF) a paragraph each in "Normal", "Base Text" (based on it, indent 1 cm,
                   14 pt) and "Quote" (based on "Base Text", indent 2 cm, italic)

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
# The fixtures whose text antiword's reading is compared with.
TEXTS = {'paragraphs', 'simple_table'}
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
    parser.add_argument('sources', nargs='*', help='the .fodt and .rtf files to convert (all by default)')
    args = parser.parse_args()
    if args.paragraphs:
        paragraphs(args.paragraphs, args.out or os.getcwd())
        return
    sources = [os.path.abspath(s) for s in args.sources] or \
        sorted(glob.glob(os.path.join(HERE, '*.fodt')) + glob.glob(os.path.join(HERE, '*.rtf')))
    for source in sources:
        doc = convert(source, HERE)
        if os.path.splitext(os.path.basename(doc))[0] in TEXTS:
            with open(os.path.splitext(doc)[0] + '.txt', 'wb') as f:
                f.write(body_text(doc))


if __name__ == '__main__':
    main()
