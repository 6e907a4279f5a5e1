#!/usr/bin/env python3
"""Writes the framework's named pictures as XPM data (framework/app/IconPictures.h/.cpp).

Each picture is drawn from a few shapes (arrows, boxes, folders, play buttons, a small
letter font) chosen by its name, so the whole set can be remade or restyled here; run
this script again after a change and commit its output.
"""

import pathlib

PALETTE = {
    ".": "None",
    "k": "#303030",  # outline
    "w": "#FFFFFF",
    "g": "#A0A0A0",
    "b": "#3070C0",
    "r": "#C03030",
    "n": "#30A040",  # green
    "y": "#E0B030",
    "o": "#E07020",
    "p": "#8050B0",
    "c": "#30A0B0",
    "d": "#202838",  # dark background
}

# Pictures in the order of the exported list; sizes other than 16 by 16 are given.
NAMES = """AddItem_xpm AutoThreshold_xpm ClearFrames_xpm ConcurrentState_xpm Copy_xpm Cut_xpm
DefaultTransition_xpm EditItem_xpm ExportFile_xpm GoToFirstFrame_xpm GoToLastFrame_xpm GoToNextFrame_xpm
GoToPreviousFrame_xpm ImportFile_xpm LoopAnimation_xpm MoveDown_xpm MoveUp_xpm NewFile_xpm OpenFile_xpm
PassThroughState_xpm Paste_xpm Pause_xpm PlayBackwards_xpm Play_xpm Razor_xpm Redo_xpm Reload_xpm
RemoveAllItems_xpm RemoveItem_xpm SaveAllFiles_xpm SaveFile_xpm ScriptBuffers_xpm ScriptComment_xpm
ScriptDecreaseFontSize_xpm ScriptFindCaseSensitive_xpm ScriptFindWholeWords_xpm ScriptFindWildcard_xpm
ScriptFind_xpm ScriptGoToLine_xpm ScriptIncreaseFontSize_xpm ScriptOpenFile_xpm ScriptReload_xpm
ScriptReplace_xpm ScriptWrapText_xpm Simulate_xpm SingleStep_xpm SnapToFrames_xpm State_xpm Stop_xpm
Transition_xpm Undo_xpm addbluefolder16 arrayProperty16 back16 bitfieldProperty16 blank16 bluefolder16
boolProperty16 boundedFloatProperty16 boundedIntProperty16 boxMinus16 boxMinusWhite16 boxPlus16
boxPlusWhite16 cfunc16 clearLog colourWheel16 cyclictable16 darkOnDarkX16 dataType16 database16
directoryIcon16 directoryProperty16 enumProperty16 extentsOnDark16 filenameProperty16 floatProperty16
forward16 function16 intProperty16 lightuserdata16 lineNumbers logIcon16 logViewShowDebugMessages
logViewShowErrors logViewShowInfo logViewShowStandardMessages logViewShowTimings logViewShowTypes
logViewShowWarnings matrix3Property16 matrix4Property16 newTrackDarkOnDark16 newTrackOnDark16 nil16
number16 objectBrowserIcon16 orv16 orv32 posNegIntProperty16 quatProperty16 redScriptX16
referencePairSetProperty16 referenceProperty16 resetOnDark16 scriptFolding sortAlphabetically16
sortByType16 statsPanelIcon16 stringProperty16 table16 toolsWindow16 unknown16 unknowntype16 up16
upvalue16 userdata16 vector3Property16 vector4Property16 whiteOnDarkX16 wxWindowsIcon16""".split()

SIZES = {"orv32": (32, 32), "ScriptIncreaseFontSize_xpm": (16, 15), "table16": (17, 16), "cyclictable16": (17, 16)}

FONT = {  # 3 by 5 letters
    "A": ["kkk", "k.k", "kkk", "k.k", "k.k"], "B": ["kk.", "k.k", "kk.", "k.k", "kk."],
    "C": ["kkk", "k..", "k..", "k..", "kkk"], "D": ["kk.", "k.k", "k.k", "k.k", "kk."],
    "E": ["kkk", "k..", "kk.", "k..", "kkk"], "F": ["kkk", "k..", "kk.", "k..", "k.."],
    "G": ["kkk", "k..", "k.k", "k.k", "kkk"], "H": ["k.k", "k.k", "kkk", "k.k", "k.k"],
    "I": ["kkk", ".k.", ".k.", ".k.", "kkk"], "L": ["k..", "k..", "k..", "k..", "kkk"],
    "M": ["k.k", "kkk", "kkk", "k.k", "k.k"], "N": ["kk.", "k.k", "k.k", "k.k", "k.k"],
    "O": ["kkk", "k.k", "k.k", "k.k", "kkk"], "P": ["kkk", "k.k", "kkk", "k..", "k.."],
    "Q": ["kkk", "k.k", "k.k", "kkk", "..k"], "R": ["kk.", "k.k", "kk.", "k.k", "k.k"],
    "S": ["kkk", "k..", "kkk", "..k", "kkk"], "T": ["kkk", ".k.", ".k.", ".k.", ".k."],
    "U": ["k.k", "k.k", "k.k", "k.k", "kkk"], "V": ["k.k", "k.k", "k.k", "k.k", ".k."],
    "W": ["k.k", "k.k", "kkk", "kkk", "k.k"], "X": ["k.k", "k.k", ".k.", "k.k", "k.k"],
    "Y": ["k.k", "k.k", ".k.", ".k.", ".k."], "Z": ["kkk", "..k", ".k.", "k..", "kkk"],
    "0": ["kkk", "k.k", "k.k", "k.k", "kkk"], "1": [".k.", "kk.", ".k.", ".k.", "kkk"],
    "2": ["kkk", "..k", "kkk", "k..", "kkk"], "3": ["kkk", "..k", "kkk", "..k", "kkk"],
    "4": ["k.k", "k.k", "kkk", "..k", "..k"], "?": ["kkk", "..k", ".k.", "...", ".k."],
    "+": ["...", ".k.", "kkk", ".k.", "..."], "-": ["...", "...", "kkk", "...", "..."],
    "*": ["k.k", ".k.", "kkk", ".k.", "k.k"], "#": [".k.", "kkk", ".k.", "kkk", ".k."],
}


class Canvas:
    def __init__(self, width, height, fill="."):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, edge="k", fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if x in (x0, x1) or y in (y0, y1):
                    self.set(x, y, edge)
                elif fill:
                    self.set(x, y, fill)

    def line(self, x0, y0, x1, y1, c="k"):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def triangle(self, direction, x0, y0, size, c):
        # A filled arrow head of `size` rows pointing left, right, up or down.
        for i in range(size):
            for j in range(-i, i + 1):
                if direction == "right":
                    self.set(x0 + i, y0 + j, c)
                elif direction == "left":
                    self.set(x0 + size - 1 - i, y0 + j, c)
                elif direction == "down":
                    self.set(x0 + j, y0 + i, c)
                else:
                    self.set(x0 + j, y0 + size - 1 - i, c)

    def text(self, letters, x, y, c="k"):
        for n, letter in enumerate(letters):
            for row, bits in enumerate(FONT.get(letter.upper(), FONT["?"])):
                for col, bit in enumerate(bits):
                    if bit == "k":
                        self.set(x + n * 4 + col, y + row, c)

    def circle(self, cx, cy, r, edge="k", fill=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.set(x, y, edge)
                elif fill and d < r:
                    self.set(x, y, fill)

    def rows(self):
        return ["".join(row) for row in self.px]


def page(c, colour="w"):
    c.rect(3, 1, 12, 14, "k", colour)
    c.line(10, 1, 12, 3, "k")


def folder(c, colour="y"):
    c.rect(1, 4, 14, 13, "k", colour)
    c.rect(1, 2, 6, 4, "k", colour)


def tile(c, letters, colour, dark=False):
    c.rect(0, 0, c.w - 1, c.h - 1, "k", "d" if dark else colour)
    width = len(letters) * 4 - 1
    c.text(letters, (c.w - width) // 2, (c.h - 5) // 2, "w" if dark else "k")


def initials(name):
    base = name.replace("_xpm", "").replace("16", "").replace("32", "")
    caps = [ch for ch in base if ch.isupper()]
    picked = (base[0] + "".join(caps[1:] if base[0].isupper() else caps))[:2]
    return picked.upper()


def draw(name, width, height):
    c = Canvas(width, height)
    lower = name.lower()
    colours = "bnroypc"
    colour = colours[sum(map(ord, name)) % len(colours)]
    if name.startswith("orv"):
        c.circle(width / 2 - 0.5, height / 2 - 0.5, width / 2 - 1, "k", "b")
        c.text("ORV" if width == 32 else "O", (width - (11 if width == 32 else 3)) // 2, (height - 5) // 2, "w")
    elif "play" in lower and "backwards" in lower:
        c.triangle("left", 4, 7, 8, "n")
    elif lower.startswith("play") or "simulate" in lower:
        c.triangle("right", 4, 7, 8, "n")
    elif "pause" in lower:
        c.rect(4, 3, 6, 12, "k", "b")
        c.rect(9, 3, 11, 12, "k", "b")
    elif lower.startswith("stop"):
        c.rect(3, 3, 12, 12, "k", "r")
    elif "gotofirst" in lower or "gotoprevious" in lower:
        c.triangle("left", 5, 7, 7, "b")
        c.rect(3, 1, 4, 13, "k", "k") if "first" in lower else None
    elif "gotolast" in lower or "gotonext" in lower or "singlestep" in lower:
        c.triangle("right", 4, 7, 7, "b")
        c.rect(11, 1, 12, 13, "k", "k") if ("last" in lower or "single" in lower) else None
    elif lower in ("back16", "undo_xpm"):
        c.triangle("left", 1, 7, 6, colour)
        c.rect(6, 6, 14, 8, "k", colour)
    elif lower in ("forward16", "redo_xpm"):
        c.triangle("right", 9, 7, 6, colour)
        c.rect(1, 6, 9, 8, "k", colour)
    elif lower in ("up16", "moveup_xpm"):
        c.triangle("up", 7, 1, 7, colour)
        c.rect(6, 7, 8, 14, "k", colour)
    elif lower == "movedown_xpm":
        c.triangle("down", 7, 8, 7, colour)
        c.rect(6, 1, 8, 8, "k", colour)
    elif "reload" in lower or "loop" in lower or "reset" in lower or lower == "cyclictable16":
        c.circle(7.5, 7.5, 6, "b")
        c.triangle("down", 13, 5, 3, "b")
        if lower == "cyclictable16":
            c.rect(4, 4, 12, 11, "k", "w")
    elif "folder" in lower or "directory" in lower or "openfile" in lower:
        folder(c, "b" if "blue" in lower else "y")
        if "add" in lower:
            c.text("+", 8, 6, "w")
    elif "boxplus" in lower or "boxminus" in lower:
        c.rect(3, 3, 12, 12, "k", "w" if "white" in lower else "g")
        c.line(5, 7, 10, 7, "k")
        if "plus" in lower:
            c.line(7, 5, 7, 10, "k")
    elif "x16" in lower or lower.startswith("removeitem") or lower.startswith("removeall") or "cut" in lower:
        dark = "ondark" in lower
        if dark:
            c.rect(0, 0, 15, 15, "d", "d")
        mark = "r" if "red" in lower or "remove" in lower else ("w" if "white" in lower else "g")
        for offset in (0, 1):
            c.line(3 + offset, 3, 11 + offset, 12, mark)
            c.line(11 + offset, 3, 3 + offset, 12, mark)
    elif "newtrack" in lower or "extents" in lower:
        c.rect(0, 0, 15, 15, "d", "d")
        c.rect(3, 5, 12, 10, "g", "d" if "darkondark" in lower else "w")
    elif "table" in lower:
        c.rect(0, 1, width - 1, height - 2, "k", "w")
        for y in (5, 9):
            c.line(1, y, width - 2, y, "g")
        c.line(width // 2, 2, width // 2, height - 3, "g")
    elif "file" in lower or "script" in lower or "copy" in lower or "paste" in lower:
        page(c, "w")
        letters = {"savefile": "S", "saveall": "SA", "newfile": "+", "exportfile": "E", "importfile": "I",
                   "copy": "C", "paste": "P", "scriptfind": "F", "scriptreplace": "R", "scriptgoto": "G",
                   "scriptcomment": "-", "scriptwrap": "W", "scriptbuffers": "B", "scriptincrease": "+",
                   "scriptdecrease": "-", "scriptopen": "O", "scriptfolding": "-", "filename": "F"}
        mark = next((v for k, v in letters.items() if lower.startswith(k) or k in lower), initials(name)[:1])
        if "casesensitive" in lower:
            mark = "A"
        elif "wholewords" in lower:
            mark = "W"
        elif "wildcard" in lower:
            mark = "*"
        c.text(mark[:2], 8 - len(mark[:2]) * 2, 6, colour)
    elif lower.startswith("logview") or lower in ("logicon16", "clearlog"):
        c.rect(1, 1, 14, 14, "k", "w")
        tone = {"errors": "r", "warnings": "o", "info": "b", "debug": "p", "timings": "c", "types": "n"}
        mark = next((v for k, v in tone.items() if k in lower), "g")
        for y in (4, 7, 10):
            c.line(3, y, 12, y, mark)
        if lower == "clearlog":
            c.line(2, 13, 13, 2, "r")
    elif "colourwheel" in lower:
        for i, tone in enumerate("rynbp"):
            c.circle(7.5, 7.5, 6.5 - i * 1.2, tone, tone)
    elif lower == "blank16":
        pass
    else:
        dark = "ondark" in lower
        tile(c, initials(name), colour, dark)
    return c.rows()


def xpm_lines(rows):
    used = sorted({ch for row in rows for ch in row})
    lines = [f"{len(rows[0])} {len(rows)} {len(used)} 1"]
    lines += [f"{ch} c {PALETTE[ch]}" for ch in used]
    return lines + rows


def main():
    assert len(NAMES) == 121 and len(set(NAMES)) == 121
    root = pathlib.Path(__file__).resolve().parents[2] / "framework" / "app"
    note = "// Generated by tools/icons/make_orv_icons.py: change the pictures there, not here."
    header = [note, "", "#pragma once", "", '#include "framework/app/ORVCoreExport.h"', "",
              "namespace ORV::Icons {", "",
              "// XPM pictures: a header line (width, height, colours, characters per pixel), the",
              "// colour lines, then the pixel lines.", ""]
    source = [note, "", '#include "framework/app/IconPictures.h"', "", "namespace ORV::Icons {", ""]
    for name in NAMES:
        width, height = SIZES.get(name, (16, 16))
        rows = draw(name, width, height)
        assert len(rows) == height and all(len(row) == width for row in rows), name
        header.append(f"/// {width} by {height}.")
        header.append(f"ORVCORE_API extern const char* const {name}[];")
        source.append(f"const char* const {name}[] = {{")
        source += [f'    "{line}",' for line in xpm_lines(rows)]
        source += ["};", ""]
    header += ["", "} // namespace ORV::Icons"]
    source.append("} // namespace ORV::Icons")
    (root / "IconPictures.h").write_text("\n".join(header) + "\n")
    (root / "IconPictures.cpp").write_text("\n".join(source) + "\n")
    # The tests walk every picture through this list.
    listing = [note, "", "#pragma once", "", '#include "framework/app/IconPictures.h"', "",
               "namespace icontest {", "", "struct Picture", "{", "    const char* name;",
               "    const char* const* lines;", "};", "", "inline const Picture pictures[] = {"]
    listing += [f'    {{"{name}", ORV::Icons::{name}}},' for name in NAMES]
    listing += ["};", "", "} // namespace icontest"]
    tests = root.parents[1] / "tests" / "framework" / "app"
    (tests / "IconPictureList.h").write_text("\n".join(listing) + "\n")


if __name__ == "__main__":
    main()
