#!/usr/bin/env python3
"""Writes the pictures the program loads from its resources folder: the splash, the
"Please Wait" loading picture, the banner and the filter control's search and cancel
widgets. Run it again after a change and commit the PNG files with it.
"""

import pathlib
import struct
import zlib

# A 3-by-5 capital font, enough for the few words the pictures carry.
FONT = {
    "A": "010101111101101", "C": "011100100100011", "D": "110101101101110", "E": "111100110100111",
    "G": "011100101101011", "I": "111010010010111", "L": "100100100100111", "N": "110101101101101",
    "O": "010101101101010", "P": "110101110100100", "Q": "010101101111011", "R": "110101110101101",
    "S": "011100010001110", "T": "111010010010010", "W": "101101101111101", "3": "110001010001110",
    "V": "101101101101010", " ": "000000000000000", ".": "000000000000010", "-": "000000111000000",
}


class Picture:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [[colour for _ in range(w)] for _ in range(h)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = colour

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            for x in range(self.w):
                self.px[y][x] = c

    def text(self, s, x, y, scale, colour):
        for ch in s.upper():
            bits = FONT[ch]
            for i, b in enumerate(bits):
                if b == "1":
                    self.fill(x + (i % 3) * scale, y + (i // 3) * scale, x + (i % 3 + 1) * scale,
                              y + (i // 3 + 1) * scale, colour)
            x += 4 * scale

    def circle(self, cx, cy, r, colour, ring=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if (ring is None and d <= r) or (ring is not None and abs(d - r) <= ring):
                    self.px[y][x] = colour

    def line(self, x0, y0, x1, y1, width, colour):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            self.fill(x - width // 2, y - width // 2, x + width - width // 2, y + width - width // 2, colour)

    def png(self):
        alpha = any(len(c) == 4 for row in self.px for c in row)
        raw = b""
        for row in self.px:
            raw += b"\x00" + b"".join(bytes(c if not alpha else (c + (255,))[:4]) for c in row)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6 if alpha else 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def centred(p, s, y, scale, colour):
    p.text(s, (p.w - (4 * len(s) - 1) * scale) // 2, y, scale, colour)


def main():
    out = pathlib.Path(__file__).resolve().parents[2] / "resources"
    splash = Picture(480, 270, (0, 0, 0))
    splash.gradient((24, 40, 64), (8, 12, 20))
    centred(splash, "QSCOPE 3", 70, 10, (240, 170, 40))
    centred(splash, "CORVANE", 150, 4, (200, 210, 220))
    centred(splash, "LOADING", 215, 3, (120, 140, 160))
    (out / "qScope.png").write_bytes(splash.png())

    loading = Picture(320, 90, (0, 0, 0))
    loading.gradient((40, 48, 60), (20, 24, 30))
    centred(loading, "PLEASE WAIT", 30, 5, (240, 170, 40))
    (out / "qScopeLoading.png").write_bytes(loading.png())

    banner = Picture(695, 120, (0, 0, 0))
    banner.gradient((30, 36, 46), (12, 14, 18))
    banner.text("QSCOPE", 24, 30, 10, (240, 170, 40))
    banner.text("CORVANE", 24, 92, 3, (180, 190, 200))
    (out / "qScopeBanner.png").write_bytes(banner.png())

    search = Picture(16, 16, (0, 0, 0, 0))
    search.circle(6, 6, 4, (60, 60, 60, 255), ring=0.8)
    search.line(9, 9, 14, 14, 2, (60, 60, 60, 255))
    (out / "uiSearchWidget.png").write_bytes(search.png())

    cancel = Picture(16, 16, (0, 0, 0, 0))
    cancel.circle(7.5, 7.5, 7, (160, 160, 160, 255))
    cancel.line(4, 4, 11, 11, 2, (255, 255, 255, 255))
    cancel.line(11, 4, 4, 11, 2, (255, 255, 255, 255))
    (out / "uiCancelWidget.png").write_bytes(cancel.png())


if __name__ == "__main__":
    main()
