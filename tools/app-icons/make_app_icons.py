#!/usr/bin/env python3
"""Writes the application's 192-picture icon list as XPM data (app/shell/qScopeIcons.cpp).

Panels, value trees and watch files refer to these pictures by index, so the order of
ICONS below is frozen: append nothing in between, change a picture only in place.
Each picture is drawn from a few simple shapes in a named colour; run this script again
after a change and commit both files.
"""

import pathlib

COLOURS = {
    "white": "#F0F0F0", "green": "#30B030", "light": "#A0C8F0", "dark": "#205090",
    "yellow": "#E8C020", "orange": "#F08020", "blue": "#3060D0", "grey": "#909090",
    "cyan": "#20C0D0", "pink": "#F080B0", "olive": "#809020", "red": "#D02020",
    "purple": "#8030A0", "black": "#202020", "bone": "#E8E0C8",
}

# (shape, colour, width, height) in index order; the comment names the picture.
ICONS = [
    ("bars", "white", 9, 29),     # 0 stack of white bars
    ("bars", "green", 9, 29),     # 1 stack of green bars
    ("link", "light", 16, 16),    # 2
    ("link", "dark", 16, 16),     # 3
    ("bolt", "light", 16, 16),    # 4
    ("bolt", "dark", 16, 16),     # 5
    ("limb", "light", 16, 16),    # 6
    ("limb", "dark", 16, 16),     # 7
    ("tree", "light", 16, 16),    # 8
    ("tree", "dark", 16, 16),     # 9
    ("envelope", "light", 16, 16),  # 10
    ("envelope", "dark", 16, 16),   # 11
    ("figure_arrows", "green", 29, 29),  # 12 body parts, four-way arrow
    ("figure_outline", "green", 29, 29),  # 13
    ("figure_curve", "green", 29, 29),   # 14
    ("leg_arrows", "green", 29, 29),     # 15
    ("leg_outline", "green", 29, 29),    # 16
    ("leg_curve", "green", 29, 29),      # 17
    ("magnifier", "light", 16, 16),  # 18
    ("magnifier", "dark", 16, 16),   # 19
    ("grid", "light", 16, 16),       # 20
    ("grid", "dark", 16, 16),        # 21
    ("gear", "light", 16, 16),       # 22
    ("gear", "dark", 16, 16),        # 23
    ("figure_ball", "orange", 29, 29),   # 24 running figure
    ("figure_corners", "grey", 29, 29),  # 25
    ("figure_corners", "yellow", 29, 29),  # 26
    ("figure", "blue", 16, 16),      # 27
    ("figure_dotted", "grey", 16, 16),  # 28
    ("figure", "yellow", 16, 16),    # 29
    ("figure_ball", "blue", 16, 16),  # 30
    ("tile_bars", "grey", 16, 16),   # 31
    ("tile_brackets", "orange", 16, 16),  # 32
    ("cross_squares", "green", 16, 16),   # 33
    ("film", "grey", 16, 16),        # 34
    ("tile_letter:b", "orange", 16, 16),  # 35
    ("tile_bars", "orange", 32, 32),  # 36
    ("tile", "blue", 16, 16),        # 37
    ("tile", "grey", 16, 16),        # 38
    ("camera", "grey", 16, 16),      # 39
    ("corners", "green", 16, 16),    # 40
    ("corners_ring", "green", 16, 16),  # 41
    ("capsule", "blue", 16, 16),     # 42
    ("gear_outline", "blue", 16, 16),   # 43
    ("gear_outline", "white", 16, 16),  # 44
    ("tree_up", "grey", 16, 16),     # 45
    ("pin", "pink", 16, 17),         # 46
    ("pin", "green", 16, 17),        # 47
    ("dumbbell", "blue", 16, 17),    # 48
    ("corners_dots", "orange", 16, 16),  # 49
    ("letter:C", "green", 16, 16),   # 50
    ("letter_outline:C", "grey", 16, 16),  # 51
    ("bolt", "grey", 16, 16),        # 52
    ("bolt_hl", "grey", 16, 16),     # 53
    ("document", "white", 16, 16),   # 54
    ("box", "blue", 16, 16),         # 55
    ("cylinder", "blue", 16, 16),    # 56
    ("arrow", "cyan", 16, 16),       # 57
    ("arrow_hl", "cyan", 16, 16),    # 58
    ("bones", "bone", 16, 16),       # 59
    ("twist", "grey", 16, 16),       # 60
    ("hinge", "green", 16, 16),      # 61
    ("shield", "grey", 16, 16),      # 62
    ("hexagon_hl", "green", 16, 16),  # 63
    ("hexagon", "green", 16, 16),    # 64
    ("hexagon_dotted", "green", 16, 16),  # 65
    ("tree_down", "grey", 16, 16),   # 66
    ("document_picture", "white", 16, 16),  # 67
    ("letter:Ex", "green", 16, 16),  # 68
    ("letter_outline:Ex", "grey", 16, 16),  # 69
    ("bar_updown", "blue", 16, 16),  # 70
    ("bar_in", "blue", 16, 16),      # 71
    ("bar_updown_outline", "blue", 16, 16),  # 72
    ("bar_letter:!", "orange", 16, 16),  # 73
    ("bar_letter:x", "red", 16, 16),     # 74
    ("bar_letter:?", "blue", 16, 16),    # 75
    ("bar_out", "blue", 16, 16),     # 76
    ("bar_letter:v", "green", 16, 16),   # 77 tick over a bar
    ("box_out", "red", 16, 16),      # 78
    ("box_out", "yellow", 16, 16),   # 79
    ("box_in", "red", 16, 16),       # 80
    ("box_in", "yellow", 16, 16),    # 81
    ("tree_left", "grey", 16, 16),   # 82
    ("tile_letter:f", "orange", 16, 16),  # 83
    ("letter_brackets:f", "grey", 16, 16),  # 84
    ("film_frame", "grey", 16, 16),  # 85
    ("step_fwd", "grey", 16, 16),    # 86
    ("step_fwd", "green", 16, 16),   # 87
    ("step_back", "grey", 16, 16),   # 88
    ("step_back", "green", 16, 16),  # 89
] + [
    item
    for colour in ("blue", "grey", "green", "olive", "pink", "grey", "orange", "grey")
    for item in (("square", colour, 8, 8), ("framed", colour, 16, 16))
] + [  # 90 to 105: small and framed squares
    ("circle_dotted", "grey", 16, 16),  # 106
    ("hexagon_hl", "blue", 16, 16),  # 107
    ("hexagon", "blue", 16, 16),     # 108
    ("hexagon_dotted", "blue", 16, 16),  # 109
    ("plug", "yellow", 11, 11),      # 110
    ("gear", "green", 16, 16),       # 111
    ("plug", "green", 11, 11),       # 112
    ("crosshair", "green", 16, 16),  # 113
    ("tile_chevron", "orange", 16, 16),  # 114
    ("letter:#", "grey", 16, 16),    # 115
    ("tree_framed", "grey", 16, 16),  # 116
    ("emblem", "purple", 16, 16),    # 117
    ("tile_letter:i", "orange", 16, 16),  # 118
    ("gradient_bar", "blue", 7, 16),  # 119
    ("bone_square", "bone", 16, 16),  # 120
    ("bone_dots", "bone", 16, 16),   # 121
    ("tree_magnifier", "grey", 16, 16),  # 122
    ("hexagon_large", "blue", 16, 16),  # 123
    ("bars_return", "grey", 16, 16),  # 124
    ("bars_return_green", "grey", 16, 16),  # 125
    ("limb", "blue", 16, 16),        # 126
    ("bone_pointer", "bone", 16, 16),  # 127
    ("padlock", "yellow", 16, 16),   # 128
    ("hand_window", "grey", 16, 16),  # 129
    ("tile_letter:M", "orange", 16, 16),  # 130
    ("envelope", "white", 16, 16),   # 131
    ("envelopes", "white", 16, 16),  # 132
    ("walker", "blue", 16, 16),      # 133
    ("walkers", "blue", 16, 16),     # 134
    ("spheres", "blue", 16, 16),     # 135
    ("plug_socket", "grey", 16, 16),  # 136
    ("no_entry", "red", 16, 16),     # 137
    ("plug_unplugged", "grey", 16, 16),  # 138
    ("computers", "grey", 16, 16),   # 139
    ("bars_right", "grey", 16, 16),  # 140
    ("bars_right_green", "grey", 16, 16),  # 141
    ("crosshair", "orange", 16, 16),  # 142
    ("sphere_line", "cyan", 16, 16),  # 143
    ("sphere_line_large", "cyan", 16, 16),  # 144
    ("ball", "orange", 16, 16),      # 145
    ("ball", "blue", 16, 16),        # 146
    ("boxes", "blue", 16, 16),       # 147
    ("cube", "grey", 16, 16),        # 148
    ("pin", "grey", 16, 16),         # 149
    ("triangle_right", "grey", 16, 16),  # 150
    ("triangle_left", "grey", 16, 16),   # 151
    ("triangle_left", "green", 16, 16),  # 152
    ("triangle_right", "green", 16, 16),  # 153
    ("triangle_right_outline", "grey", 16, 16),  # 154
    ("triangle_right", "yellow", 16, 16),  # 155
    ("line_plus", "green", 16, 16),  # 156
    ("notebook", "grey", 16, 16),    # 157
    ("tile_letter_pointer:A", "orange", 16, 16),  # 158
    ("pages", "white", 16, 16),      # 159
    ("cube", "blue", 16, 16),        # 160
    ("ball_large", "grey", 16, 16),  # 161
    ("nested_squares", "grey", 16, 16),  # 162
    ("crossed_box", "grey", 16, 16),  # 163
    ("stopwatch", "grey", 16, 16),   # 164
    ("tile_letter:S", "orange", 16, 16),  # 165
    ("stripes", "black", 16, 16),    # 166
    ("circle_tick", "green", 16, 16),  # 167
    ("circle_cross", "red", 16, 16),  # 168
    ("tag", "yellow", 16, 16),       # 169
    ("knot", "light", 16, 16),       # 170
    ("knot", "dark", 16, 16),        # 171
    ("pointer_brackets", "grey", 32, 32),  # 172
    ("pointer_bars", "grey", 32, 32),  # 173
    ("double_chevron", "orange", 16, 16),  # 174
    ("dish", "grey", 16, 16),        # 175
    ("tree_right", "grey", 16, 16),  # 176
    ("tile_letter:?", "orange", 16, 16),  # 177
    ("square_dotted_small", "grey", 16, 16),  # 178
    ("padlock_open", "yellow", 16, 16),  # 179
    ("tile_letter:V3", "orange", 16, 16),  # 180
    ("box_up", "grey", 16, 16),      # 181
    ("square_dotted", "grey", 16, 16),  # 182
    ("square_dot", "grey", 16, 16),  # 183
    ("box_plus", "grey", 16, 16),    # 184
    ("vbar", "green", 16, 16),       # 185
    ("vbar", "grey", 16, 16),        # 186
    ("bars_orange_black", "orange", 16, 16),  # 187
    ("box_cross", "grey", 16, 16),   # 188
    ("corners_dotted", "grey", 16, 16),  # 189
    ("binoculars", "dark", 16, 16),  # 190
    ("binoculars", "grey", 16, 16),  # 191
]

# A 3-by-5 font for the letters some pictures carry.
GLYPHS = {
    "b": ["x..", "x..", "xx.", "x.x", "xx."], "C": [".xx", "x..", "x..", "x..", ".xx"],
    "E": ["xxx", "x..", "xx.", "x..", "xxx"], "x": ["...", "x.x", ".x.", "x.x", "..."],
    "f": [".xx", "x..", "xx.", "x..", "x.."], "i": [".x.", "...", ".x.", ".x.", ".x."],
    "M": ["x.x", "xxx", "x.x", "x.x", "x.x"], "S": [".xx", "x..", ".x.", "..x", "xx."],
    "V": ["x.x", "x.x", "x.x", "x.x", ".x."], "3": ["xx.", "..x", ".x.", "..x", "xx."],
    "?": ["xx.", "..x", ".x.", "...", ".x."], "!": [".x.", ".x.", ".x.", "...", ".x."],
    "#": ["x.x", "xxx", "x.x", "xxx", "x.x"], "v": ["...", "..x", "..x", "x.x", ".x."],
    "A": [".x.", "x.x", "xxx", "x.x", "x.x"],
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [["." for _ in range(w)] for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or x in (x0, x1) or y in (y0, y1):
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def circle(self, cx, cy, r, c, fill=True, dotted=False):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                inside = d <= r + 0.3 if fill else abs(d - r) < 0.6
                if inside and not (dotted and (x + y) % 2):
                    self.put(x, y, c)

    def text(self, s, x, y, c):
        for ch in s:
            for row, bits in enumerate(GLYPHS[ch]):
                for col, b in enumerate(bits):
                    if b == "x":
                        self.put(x + col, y + row, c)
            x += 4


def draw(shape, w, h):
    """Draws with 'm' (main colour), 'k' (outline), 'a' (accent green), 'y' (yellow)."""
    cv = Canvas(w, h)
    s = min(w, h)
    cx, cy = w // 2, h // 2
    base, _, arg = shape.partition(":")
    words = set(base.split("_"))
    if "bars" in words and base.startswith("bars") or base == "tile_bars":
        if base.startswith("tile"):
            cv.rect(0, 0, w - 1, h - 1, "m")
            for y in range(h // 4, h - 2, max(2, h // 5)):
                cv.rect(2, y, w - 3, y, "k")
        else:
            for y in range(1, h - 1, 3):
                cv.rect(1, y, w - 2, y + 1, "m")
                cv.rect(1, y, w - 2, y + 1, "k", fill=False) if "orange" in base else None
            if "green" in words:
                cv.rect(1, h - 4, w - 2, h - 3, "a")
            if "return" in words:
                cv.line(w - 3, 2, w - 3, h - 3, "k")
            if "right" in words:
                cv.line(cx, cy, w - 1, cy, "k")
            if "black" in words:
                for y in range(2, h - 1, 6):
                    cv.rect(1, y, w - 2, y + 1, "k")
    elif base.startswith("tile"):
        cv.rect(0, 0, w - 1, h - 1, "m")
        cv.rect(0, 0, w - 1, h - 1, "k", fill=False)
        if arg:
            cv.text(arg, (w - 4 * len(arg)) // 2 + 1, (h - 5) // 2, "k")
        if "brackets" in words:
            cv.line(3, 3, 3, h - 4, "k"), cv.line(w - 4, 3, w - 4, h - 4, "k")
        if "chevron" in words:
            cv.line(4, 4, cx, cy, "a"), cv.line(cx, cy, 4, h - 5, "a")
        if "pointer" in words:
            cv.line(cx, cy, w - 2, h - 2, "k")
    elif base in ("letter", "letter_outline", "letter_brackets"):
        cv.text(arg, (w - 4 * len(arg)) // 2 + 1, (h - 5) // 2, "m" if base == "letter" else "k")
        if base == "letter_brackets":
            cv.line(1, 3, 1, h - 4, "k"), cv.line(w - 2, 3, w - 2, h - 4, "k")
    elif base.startswith("bar_"):
        cv.rect(1, h - 4, w - 2, h - 2, "m")
        if arg:
            cv.text(arg, cx - 1, 2, "k")
        if "updown" in words:
            cv.line(5, 1, 5, h - 6, "k"), cv.line(10, 1, 10, h - 6, "k")
            if "outline" in words:
                cv.rect(1, h - 4, w - 2, h - 2, "k", fill=False)
        if "in" in words:
            cv.line(cx, 1, cx, h - 6, "k")
        if "out" in words:
            cv.line(cx, h - 6, cx, 1, "a")
    elif base in ("square",):
        cv.rect(0, 0, w - 1, h - 1, "m")
    elif base == "framed":
        cv.rect(3, 3, w - 4, h - 4, "m")
        cv.rect(1, 1, w - 2, h - 2, "k", fill=False)
    elif "hexagon" in words:
        r = s // 2 - (0 if "large" in words else 2)
        cv.circle(cx, cy, r, "m", fill="dotted" not in words, dotted="dotted" in words)
        if "hl" in words:
            cv.circle(cx, cy, r + 1, "y", fill=False)
    elif base.startswith("circle") or base in ("ball", "ball_large", "spheres", "no_entry"):
        r = s // 2 - (1 if "large" in words or base == "no_entry" else 3)
        if base == "spheres":
            cv.circle(5, cy, 4, "m"), cv.circle(11, cy, 4, "m")
        else:
            cv.circle(cx, cy, r, "m", fill="dotted" not in words, dotted="dotted" in words)
        if "tick" in words:
            cv.line(4, 8, 7, 11, "white"), cv.line(7, 11, 12, 4, "white")
        if "cross" in words or base == "no_entry":
            cv.line(4, cy, w - 5, cy, "white") if base == "no_entry" else (
                cv.line(4, 4, 11, 11, "white"), cv.line(11, 4, 4, 11, "white"))
    elif base.startswith("sphere"):
        cv.circle(cx, cy, s // 2 - (1 if "large" in words else 3), "grey")
        cv.line(0, h - 1, w - 1, 0, "m")
    elif base.startswith("triangle"):
        for y in range(2, h - 2):
            half = min(y - 2, h - 3 - y)
            xs = range(4, 4 + half + 1) if "right" in words else range(w - 5 - half, w - 4)
            for x in xs:
                cv.put(x, y, "m" if "outline" not in words else ".")
            if "outline" in words:
                cv.put(xs[-1], y, "k"), cv.put(4, y, "k")
    elif base in ("step_fwd", "step_back"):
        for y in range(3, h - 3):
            half = min(y - 3, h - 4 - y)
            for x in range(half + 1):
                cv.put(4 + x if base == "step_fwd" else w - 5 - x, y, "m")
        bx = w - 4 if base == "step_fwd" else 3
        cv.rect(bx, 3, bx, h - 4, "k")
    elif "tree" in words:
        cv.rect(2, 2, 5, 4, "m"), cv.rect(7, 7, 10, 9, "m"), cv.rect(7, 12, 10, 14, "m")
        cv.line(3, 5, 3, 13, "k"), cv.line(3, 8, 6, 8, "k"), cv.line(3, 13, 6, 13, "k")
        for word, (a, b, c2, d) in {"up": (13, 12, 13, 2), "down": (13, 2, 13, 12),
                                    "left": (15, 3, 9, 3), "right": (9, 3, 15, 3)}.items():
            if word in words:
                cv.line(a, b, c2, d, "a")
        if "magnifier" in words:
            cv.circle(12, 11, 2, "k", fill=False)
        if "framed" in words:
            cv.rect(0, 0, w - 1, h - 1, "k", fill=False)
        if base == "tree" or "dotted" in words:
            pass
    elif "figure" in words or base in ("walker", "walkers", "leg_arrows", "leg_outline", "leg_curve"):
        def person(ox, c):
            cv.circle(ox, 2 + s // 8, max(1, s // 10), c)
            cv.line(ox, 3 + s // 5, ox, s * 3 // 5, c)
            cv.line(ox - s // 4, s * 2 // 5, ox + s // 4, s * 2 // 5, c)
            cv.line(ox, s * 3 // 5, ox - s // 4, s - 2, c), cv.line(ox, s * 3 // 5, ox + s // 4, s - 2, c)
        if base.startswith("leg"):
            cv.line(cx, 2, cx, h // 2, "grey"), cv.line(cx, h // 2, cx - 3, h - 3, "grey")
        elif base == "walkers":
            person(4, "m"), person(11, "m")
        else:
            person(cx, "m" if "dotted" not in words else "grey")
        if "arrows" in words:
            cv.line(3, cy, w - 4, cy, "a"), cv.line(cx, 3, cx, h - 4, "a")
        if "outline" in words:
            cv.rect(0, 0, w - 1, h - 1, "a", fill=False)
        if "curve" in words:
            cv.circle(cx, cy, s // 2 - 2, "a", fill=False, dotted=True)
        if "ball" in words:
            cv.circle(w - 4, h - 4, max(1, s // 10), "k")
        if "corners" in words:
            for (x, y) in ((0, 0), (w - 4, 0), (0, h - 1), (w - 4, h - 1)):
                cv.rect(x, y, x + 3, y, "a")
    elif "corners" in words:
        for (x0, y0, dx, dy) in ((1, 1, 1, 1), (w - 2, 1, -1, 1), (1, h - 2, 1, -1), (w - 2, h - 2, -1, -1)):
            for i in range(4):
                if "dotted" not in words or i % 2 == 0:
                    cv.put(x0 + dx * i, y0, "m"), cv.put(x0, y0 + dy * i, "m")
        if "ring" in words:
            cv.circle(cx, cy, 3, "y", fill=False)
        if "dots" in words:
            cv.put(cx, cy, "a"), cv.put(cx - 2, cy, "a"), cv.put(cx + 2, cy, "a")
    elif base in ("gear", "gear_outline", "stopwatch", "dish", "knot"):
        cv.circle(cx, cy, 5, "m", fill=base in ("gear", "stopwatch"))
        if base.startswith("gear"):
            for dx, dy in ((0, -7), (0, 6), (-7, 0), (6, 0)):
                cv.rect(cx + dx, cy + dy, cx + dx + 1, cy + dy + 1, "m")
        if base == "stopwatch":
            cv.line(cx, cy, cx, cy - 4, "k"), cv.rect(cx - 1, 0, cx + 1, 1, "k")
        if base == "dish":
            cv.rect(2, cy + 2, w - 3, cy + 3, "k")
        if base == "knot":
            cv.line(2, 2, w - 3, h - 3, "k")
    elif base in ("box", "boxes", "cube", "crossed_box", "box_cross", "box_plus", "box_up",
                  "box_out", "box_in", "nested_squares", "square_dot", "square_dotted",
                  "square_dotted_small", "notebook", "pages", "document", "document_picture",
                  "hand_window", "emblem", "shield", "tag", "film", "film_frame", "envelope",
                  "envelopes", "computers", "camera", "padlock", "padlock_open", "cylinder",
                  "capsule", "grid", "cross_squares", "stripes"):
        lo, hi = (3, 12) if "small" not in words else (5, 10)
        if base in ("envelope", "envelopes"):
            cv.rect(1, 4, 13, 12, "m"), cv.rect(1, 4, 13, 12, "k", fill=False)
            cv.line(1, 4, 7, 9, "k"), cv.line(13, 4, 7, 9, "k")
            if base == "envelopes":
                cv.rect(3, 2, 15, 3, "k")
        elif base in ("padlock", "padlock_open"):
            cv.rect(3, 7, 12, 14, "m"), cv.rect(3, 7, 12, 14, "k", fill=False)
            cv.circle(7.5, 6 if base == "padlock" else 4, 3, "grey", fill=False)
        elif base in ("cylinder", "capsule"):
            cv.rect(5, 3, 10, 12, "m"), cv.circle(7.5, 3, 2.5, "m"), cv.circle(7.5, 12, 2.5, "m")
        elif base == "grid":
            for i in range(2, 15, 4):
                cv.line(i, 2, i, 14, "m"), cv.line(2, i, 14, i, "m")
        elif base == "cross_squares":
            cv.rect(6, 1, 9, 14, "m"), cv.rect(1, 6, 14, 9, "m")
        elif base == "stripes":
            for x in range(0, w, 4):
                cv.rect(x, 2, x + 1, h - 3, "k"), cv.rect(x + 2, 2, x + 3, h - 3, "white")
        elif base in ("film", "film_frame"):
            cv.rect(2, 1, 13, 14, "k"), cv.rect(4, 3, 11, 12, "m" if base == "film" else "white")
        elif base == "camera":
            cv.rect(1, 5, 11, 12, "m"), cv.rect(12, 6, 14, 11, "k")
        elif base == "computers":
            cv.rect(0, 3, 6, 8, "m"), cv.rect(9, 3, 15, 8, "m"), cv.line(3, 9, 12, 9, "k")
        else:
            cv.rect(lo, lo, hi, hi, "m" if "dotted" not in words and base not in ("square_dot",) else ".")
            cv.rect(lo, lo, hi, hi, "k", fill=False)
            if "dotted" in words:
                for x in range(lo, hi + 1, 2):
                    cv.put(x, lo, "."), cv.put(x, hi, ".")
            if base in ("crossed_box", "box_cross"):
                cv.line(lo, lo, hi, hi, "k"), cv.line(hi, lo, lo, hi, "k")
            if base == "box_plus":
                cv.line(cx, lo + 2, cx, hi - 2, "k"), cv.line(lo + 2, cy, hi - 2, cy, "k")
            if base == "box_up":
                cv.line(cx, lo + 2, cx, hi - 2, "k"), cv.line(cx - 2, lo + 4, cx, lo + 2, "k")
            if base == "box_out":
                cv.line(hi, lo, w - 1, 0, "k")
            if base == "box_in":
                cv.line(0, 0, lo + 2, lo + 2, "k")
            if base == "square_dot":
                cv.put(cx, cy, "k")
            if base in ("boxes", "nested_squares", "cube"):
                cv.rect(lo + 3, lo - 2, hi + 2, hi - 3, "k", fill=False)
            if base in ("pages", "notebook"):
                cv.rect(lo - 2, lo - 2, hi - 2, hi - 2, "k", fill=False)
            if base == "document_picture":
                cv.rect(lo + 2, lo + 2, hi - 2, hi - 2, "a")
            if base in ("hand_window", "emblem", "shield", "tag"):
                cv.put(cx, cy, "y")
    elif base in ("pin",):
        cv.line(cx, cy, cx, h - 1, "k"), cv.circle(cx, 4, 3, "m")
    elif base == "dumbbell":
        cv.rect(2, 5, 4, 11, "m"), cv.rect(11, 5, 13, 11, "m"), cv.line(4, 8, 11, 8, "k")
    elif base in ("bolt", "bolt_hl"):
        cv.line(10, 1, 5, 8, "m"), cv.line(5, 8, 10, 8, "m"), cv.line(10, 8, 5, 15, "m")
        if base == "bolt_hl":
            cv.circle(7.5, 7.5, 7, "y", fill=False)
    elif base in ("arrow", "arrow_hl"):
        cv.line(2, cy, 13, cy, "m"), cv.line(9, cy - 4, 13, cy, "m"), cv.line(9, cy + 4, 13, cy, "m")
        if base == "arrow_hl":
            cv.rect(0, 0, w - 1, h - 1, "y", fill=False)
    elif base in ("limb",):
        cv.line(2, 2, 8, 9, "m"), cv.line(8, 9, 14, 4, "m"), cv.circle(8, 9, 1.5, "k")
    elif base == "link":
        cv.circle(5, 8, 3.5, "m", fill=False), cv.circle(10, 8, 3.5, "m", fill=False)
    elif base == "magnifier":
        cv.circle(6, 6, 4, "m", fill=False), cv.line(9, 9, 14, 14, "k")
    elif base.startswith("bone"):
        cv.line(3, 12, 12, 3, "m"), cv.circle(3, 12, 1.5, "m"), cv.circle(12, 3, 1.5, "m")
        if "square" in words:
            cv.rect(10, 10, 14, 14, "a")
        if "dots" in words:
            cv.put(5, 5, "k"), cv.put(10, 10, "k")
        if "pointer" in words:
            cv.line(9, 12, 14, 12, "red")
    elif base == "bones":
        cv.line(2, 2, 13, 13, "m"), cv.line(13, 2, 2, 13, "m")
    elif base == "twist":
        cv.line(2, 2, 13, 13, "m"), cv.line(2, 13, 13, 2, "k")
    elif base == "hinge":
        cv.rect(2, 7, 13, 8, "grey"), cv.circle(7.5, 7.5, 5, "m", fill=False)
    elif base == "crosshair":
        cv.circle(cx, cy, 5, "m", fill=False), cv.line(cx, 0, cx, h - 1, "m"), cv.line(0, cy, w - 1, cy, "m")
    elif base in ("plug", "plug_socket", "plug_unplugged"):
        cv.rect(1, s // 3, s - 2, s - 2, "m"), cv.line(s // 3, 0, s // 3, s // 3, "k")
        cv.line(s - 1 - s // 3, 0, s - 1 - s // 3, s // 3, "k")
        if base == "plug_socket":
            cv.rect(0, 12, w - 1, h - 1, "k")
        if base == "plug_unplugged":
            cv.line(0, h - 1, w - 1, 0, "red")
    elif base == "gradient_bar":
        for y in range(h):
            cv.rect(0, y, w - 1, y, "m" if y < h // 2 else "dark")
    elif base in ("line_plus",):
        cv.line(0, cy, w - 1, cy, "m")
        for x in (3, 8, 13):
            cv.line(x, cy - 2, x, cy + 2, "m")
    elif base == "double_chevron":
        for ox in (2, 8):
            cv.line(ox, 3, ox + 4, cy, "m"), cv.line(ox + 4, cy, ox, h - 4, "m")
    elif base.startswith("pointer"):
        cv.line(8, 8, 24, 24, "k"), cv.line(8, 8, 8, 18, "k"), cv.line(8, 8, 18, 8, "k")
        if "brackets" in words:
            cv.line(2, 2, 2, 29, "m"), cv.line(29, 2, 29, 29, "m")
        else:
            for y in range(4, 28, 6):
                cv.rect(20, y, 29, y + 1, "m")
    elif base == "vbar":
        cv.rect(6, 1, 9, 14, "m")
    elif base == "binoculars":
        cv.circle(4, 10, 3, "m"), cv.circle(11, 10, 3, "m"), cv.rect(4, 3, 11, 7, "m")
    else:
        raise SystemExit(f"no drawing for shape {shape}")
    return cv


def xpm(index, shape, colour, w, h):
    cv = draw(shape, w, h)
    palette = {".": "None", "m": COLOURS[colour], "k": "#202020", "a": COLOURS["green"],
               "y": COLOURS["yellow"]}
    for name, value in COLOURS.items():
        palette.setdefault(name, value)
    # Multi-letter colour names in the canvas become single palette letters.
    letters = {}
    rows = []
    for row in cv.px:
        out = ""
        for c in row:
            if len(c) > 1:
                letters.setdefault(c, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[len(letters)])
                out += letters[c]
            else:
                out += c
        rows.append(out)
    for name, letter in letters.items():
        palette[letter] = COLOURS[name]
    used = sorted({c for row in rows for c in row} | {"."})
    lines = [f"{w} {h} {len(used)} 1"] + [f"{c} c {palette[c]}" for c in used] + rows
    body = ",\n".join(f'    "{line}"' for line in lines)
    return f"// {index}: {shape} ({colour})\nstatic const char* const icon{index}[] = {{\n{body},\n}};\n"


def main():
    assert len(ICONS) == 192, len(ICONS)
    parts = ["// Generated by tools/app-icons/make_app_icons.py: edit the pictures there, not here.",
             "// The order is frozen: watch files store these indexes.", "",
             '#include "app/shell/qScopeIcons.h"', ""]
    for i, (shape, colour, w, h) in enumerate(ICONS):
        parts.append(xpm(i, shape, colour, w, h))
    parts.append("const char* const* const qScopeIconPictures[qScopeIconCount] = {")
    parts += [f"    icon{i}," for i in range(len(ICONS))]
    parts.append("};")
    target = pathlib.Path(__file__).resolve().parents[2] / "app/shell/qScopeIcons.cpp"
    target.write_text("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
