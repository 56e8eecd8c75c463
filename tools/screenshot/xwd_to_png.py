#!/usr/bin/env python3
"""Converts an X window dump (as `xwd -root` writes it) of a TrueColor screen to PNG.

Usage: xwd_to_png.py SHOT.xwd SHOT.png
"""
import struct
import sys
import zlib


def convert(xwd_path, png_path):
    data = open(xwd_path, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, width, height = header[0], header[4], header[5]
    little_endian = header[7] == 0
    pixel_bytes, line_bytes, colours = header[11] // 8, header[12], header[19]
    red_mask, green_mask, blue_mask = header[14:17]
    if header[2] != 2 or pixel_bytes not in (3, 4):
        sys.exit('xwd_to_png: only 24- and 32-bit TrueColor dumps are read')

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(mask, shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
    start = header_size + colours * 12
    rows = []
    for y in range(height):
        line = data[start + y * line_bytes:start + y * line_bytes + width * pixel_bytes]
        row = bytearray(b'\0')
        for x in range(width):
            value = int.from_bytes(line[x * pixel_bytes:(x + 1) * pixel_bytes], 'little' if little_endian else 'big')
            row += bytes((value & mask) >> s for mask, s in shifts)
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) + chunk(b'IEND', b'')
    open(png_path, 'wb').write(png)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    convert(sys.argv[1], sys.argv[2])
