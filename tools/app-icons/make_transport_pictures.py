#!/usr/bin/env python3
"""Writes the status bar's 16-by-16 button pictures and the timeline's two 32-by-32
cursors as XPM data (app/shell/qScopeTransportPictures.cpp and its header).

Each picture is drawn from a few simple shapes; run this script again after a change and
commit both files.
"""

import pathlib

COLOURS = {
    "k": "#202020", "w": "#F0F0F0", "g": "#30C030", "r": "#D02020", "y": "#F0B41E",
    "b": "#4080E0", "d": "#808080",
}


def blank(size):
    return [[" "] * size for _ in range(size)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = c


def triangle(p, x0, x1, y0, y1, c, right=True):
    """A filled triangle pointing right (or left) between columns x0 and x1."""
    mid = (y0 + y1) / 2.0
    half = (y1 - y0) / 2.0
    for x in range(x0, x1 + 1):
        t = (x - x0) / max(1, x1 - x0)
        reach = half * ((1 - t) if right else t)
        for y in range(y0, y1 + 1):
            if abs(y - mid) <= reach + 0.01:
                p[y][x] = c


def plug(c):
    p = blank(16)
    rect(p, 2, 6, 9, 10, c)
    rect(p, 10, 7, 13, 7, "d")
    rect(p, 10, 9, 13, 9, "d")
    rect(p, 0, 8, 1, 8, "k")
    return p


def cancel():
    p = blank(16)
    for i in range(3, 13):
        for d in (0, 1):
            p[i][min(15, i + d)] = "r"
            p[i][max(0, 15 - i - d)] = "r"
    return p


def step(right, messages):
    p = blank(16)
    if right:
        triangle(p, 4, 10, 3, 12, "k", True)
        rect(p, 11, 3, 12, 12, "k")
    else:
        triangle(p, 5, 11, 3, 12, "k", False)
        rect(p, 3, 3, 4, 12, "k")
    if messages:
        rect(p, 6 if right else 7, 13, 9 if right else 10, 15, "y")
    return p


def play(on, realtime):
    p = blank(16)
    triangle(p, 4, 12, 2, 13, "g" if on else "k", True)
    if realtime:
        rect(p, 11, 11, 15, 15, "b" if on else "d")
        rect(p, 13, 12, 13, 13, "w")
    return p


def cursor(mark):
    p = blank(32)
    # An arrow with its tip at (0, 0).
    for y in range(0, 17):
        for x in range(0, y + 1):
            if x <= 11:
                p[y][x] = "k" if x == 0 or x == y or y == 16 else "w"
    rect(p, 4, 17, 6, 21, "k")
    if mark == "stripes":
        for y in range(18, 28):
            for x in range(12, 22):
                p[y][x] = "k" if (x + y) % 3 == 0 else "w"
    else:
        for y in range(18, 28):
            for x in (12, 21):
                p[y][x] = "k"
        for x in (13, 20):
            p[18][x] = p[27][x] = "k"
    return p


PICTURES = [
    ("qScopeConnectPicture", plug("d")),
    ("qScopeConnectedPicture", plug("g")),
    ("qScopeCancelPicture", cancel()),
    ("qScopePreviousMessagePicture", step(False, True)),
    ("qScopePreviousFramePicture", step(False, False)),
    ("qScopePlaybackOffPicture", play(False, False)),
    ("qScopePlaybackOnPicture", play(True, False)),
    ("qScopeRealtimeOffPicture", play(False, True)),
    ("qScopeRealtimeOnPicture", play(True, True)),
    ("qScopeNextFramePicture", step(True, False)),
    ("qScopeNextMessagePicture", step(True, True)),
    ("qScopeScrubCursorPicture", cursor("stripes")),
    ("qScopeSliceCursorPicture", cursor("brackets")),
]


def xpm(name, picture):
    used = sorted({c for row in picture for c in row} - {" "})
    lines = [f'"{len(picture[0])} {len(picture)} {len(used) + 1} 1"', '"  c None"']
    lines += [f'"{c} c {COLOURS[c]}"' for c in used]
    lines += ['"' + "".join(row) + '"' for row in picture]
    body = ",\n    ".join(lines)
    return f"const char* const {name}[] = {{\n    {body},\n}};\n"


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    out = ["// Written by tools/app-icons/make_transport_pictures.py; edit the script, not this file.\n",
           '#include "app/shell/qScopeTransportPictures.h"\n']
    out += [xpm(name, picture) for name, picture in PICTURES]
    (root / "app/shell/qScopeTransportPictures.cpp").write_text("\n".join(out))
    header = ["#pragma once", "",
              "// XPM data of the status bar's 16-by-16 button pictures and the timeline's 32-by-32",
              "// cursors (tip at the top-left corner).", ""]
    header += [f"extern const char* const {name}[];" for name, _ in PICTURES]
    (root / "app/shell/qScopeTransportPictures.h").write_text("\n".join(header) + "\n")


if __name__ == "__main__":
    main()
