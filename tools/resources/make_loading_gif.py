#!/usr/bin/env python3
"""Draws loading.gif: the small spinner the description frame shows while a
page loads. Eight frames of a ring of eight dots, the bright dot moving on
by one each frame. Plain Python (no imaging library): the GIF is written by
hand with its LZW coder.

Run from this folder: python3 make_loading_gif.py
"""
import math
import struct

SIZE = 32
FRAMES = 8
DOTS = 8
DELAY_CS = 10  # hundredths of a second per frame

# Palette: 0 transparent (white), then greys from light to dark.
PALETTE = [(255, 255, 255)] + [(230 - i * 28, 230 - i * 28, 230 - i * 28) for i in range(7)]
PALETTE += [(0, 0, 0)] * (8 - len(PALETTE))


def frame(step):
    pix = [[0] * SIZE for _ in range(SIZE)]
    c = (SIZE - 1) / 2.0
    for d in range(DOTS):
        a = 2 * math.pi * d / DOTS - math.pi / 2
        x, y = c + 11 * math.cos(a), c + 11 * math.sin(a)
        age = (step - d) % DOTS  # 0: the leading dot
        shade = max(1, 7 - age)
        r = 3.2 if age == 0 else 2.6
        for py in range(SIZE):
            for px in range(SIZE):
                if (px - x) ** 2 + (py - y) ** 2 <= r * r:
                    pix[py][px] = shade
    return [v for row in pix for v in row]


def lzw(data, min_code=3):
    clear, end = 1 << min_code, (1 << min_code) + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt, width = end + 1, min_code + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    cur = b""
    for v in data:
        s = cur + bytes([v])
        if s in table:
            cur = s
            continue
        emit(table[cur])
        if nxt < 4096:
            table[s] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            nxt, width = end + 1, min_code + 1
        cur = bytes([v])
    emit(table[cur])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def main():
    g = bytearray(b"GIF89a")
    g += struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0)  # global table of 8 colours
    for rgb in PALETTE:
        g += bytes(rgb)
    g += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(FRAMES):
        g += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, DELAY_CS, 0, 0)  # restore background, transparent 0
        g += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        g += b"\x03"
        data = lzw(frame(step))
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            g += bytes([len(chunk)]) + chunk
        g += b"\x00"
    g += b"\x3B"
    with open("loading.gif", "wb") as f:
        f.write(g)


if __name__ == "__main__":
    main()
