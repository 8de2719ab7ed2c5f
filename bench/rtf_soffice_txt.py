#!/usr/bin/python3
"""The outside peer of BM_RtfImport (rtf_text_access_bench): `soffice --headless --convert-to txt` of the same RTF
files of 10^3, 10^4 and 10^5 paragraphs (libreoffice-writer), best of three; the conversion of
a one-paragraph file is given too, as soffice's own start-up and shut-down."""
import os
import subprocess
import tempfile
import time


def rtf_of(paragraphs):
    parts = ['{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}'
             '{\\s1 Heading 1;}}']
    for i in range(paragraphs):
        parts.append('\\pard\\s0 A caf\\\'e9 line, {\\b bold}')
        if i % 100 == 99:
            parts.append('{\\super\\chftn{\\*\\footnote\\chftn{ A note.}}}')
        parts.append('.\\par\n')
    parts.append('}')
    return ''.join(parts).encode('ascii')


def convert(folder, profile, name):
    start = time.perf_counter()
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                    '--convert-to', 'txt:Text (encoded):UTF8', os.path.join(folder, name),
                    '--outdir', os.path.join(folder, 'out')], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as profile:
        for paragraphs in (1, 1000, 10000, 100000):
            name = 'p%d.rtf' % paragraphs
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(rtf_of(paragraphs))
            best = min(convert(folder, profile, name) for _ in range(3))
            print('soffice --convert-to txt, %6d paragraphs: %8.1f ms' % (paragraphs, best * 1000))


if __name__ == '__main__':
    main()
