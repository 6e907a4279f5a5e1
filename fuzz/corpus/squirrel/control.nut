// if/while/do/for/foreach/switch, break/continue, nested loops
local s = ""
for (local i = 0; i < 10; i++) {
    if (i == 2) continue
    if (i == 6) break
    s += i
}
print(s + "\n")
local n = 0
while (true) { n++; if (n >= 5) break }
print(n + "\n")
local k = 0
do { k += 2 } while (k < 7)
print(k + "\n")
local out = ""
foreach (i, row in [[1, 2], [3, 4]]) {
    foreach (j, cell in row) {
        if (cell == 2) continue
        out += i + "" + j + "=" + cell + " "
    }
}
print(out + "\n")
function kind(x) {
    switch (x) {
    case 1: return "one"
    case 2:
    case 3: return "two or three"
    case "s": return "string"
    default: return "other"
    }
}
print(kind(1) + ", " + kind(3) + ", " + kind("s") + ", " + kind(9) + "\n")
local fall = ""
switch (2) {
case 1: fall += "a"
case 2: fall += "b"
case 3: fall += "c"; break
case 4: fall += "d"
}
print(fall + "\n")
local total = 0
for (local a = 0, b = 10; a < b; a++, b--) total += b - a
print(total + "\n")
foreach (c in "hey") print(c.tochar())
print("\n")
local w = 0
for (;;) { if (++w > 3) break }
print(w + "\n")
if (0) print("no\n") else if (null) print("no\n") else print("else\n")
local found = null
foreach (i, v in [5, 6, 7]) { if (v == 6) { found = i; break } }
print(found + "\n")
for (local i = 0; i < 3; i++) {
    switch (i) { case 1: continue }
    print(i)
}
print("\n")
