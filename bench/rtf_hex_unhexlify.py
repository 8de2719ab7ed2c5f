#!/usr/bin/python3
"""The outside peer of rtf_hex_stream_bench: binascii.unhexlify of the same 10 MB of digits
(lines of 128, the line ends taken out first, as unhexlify takes no gaps)."""
import binascii
import time

PICTURE_BYTES = 5 * 1024 * 1024


def hex_text():
    x, lines, line = 12345, [], []
    for i in range(PICTURE_BYTES):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        line.append('%02x' % ((x >> 16) & 0xFF))
        if i % 64 == 63:
            lines.append(''.join(line))
            line = []
    lines.append(''.join(line))
    return '\r\n'.join(lines).encode('ascii')


def main():
    text = hex_text()
    best = None
    for _ in range(5):
        start = time.perf_counter()
        data = binascii.unhexlify(text.replace(b'\r\n', b''))
        best = min(best or 1e9, time.perf_counter() - start)
    assert len(data) == PICTURE_BYTES
    print('unhexlify %d bytes of digits: %.2f ms (%.0f MB/s)' %
          (len(text), best * 1000, len(text) / best / 1e6))


if __name__ == '__main__':
    main()
