// Ordering tests on values that are not both plain locals, as conditions of if, loops, the
// ternary and logical chains, including failing and metamethod comparisons.
local p = {a = 1, b = 2.5, s = "m", n = null}
local items = [3, 1.5, -2, 7, 0]
function kinds(x, y) {
    local r = ""
    if (x.v < y.v) r += "<"; else r += "!<"
    if (x.v <= y.v) r += " <="; else r += " !<="
    if (x.v > y.v) r += " >"; else r += " !>"
    if (x.v >= y.v) r += " >="; else r += " !>="
    return r
}
foreach (x in [1, 2, 2.0, 0.5, "a", "b"]) {
    local row = ""
    foreach (y in [1, 2, 2.0, 0.5, "a", "b"]) {
        if (typeof x == "string" && typeof y != "string" || typeof y == "string" && typeof x != "string")
            continue
        row += kinds({v = x}, {v = y}) + " | "
    }
    print(row + "\n")
}
local nan = {v = 0.0 / 0.0}
print(kinds(nan, {v = 1}) + " " + kinds({v = 1}, nan) + "\n")
// loops whose test reads members and calls
local c = {i = 0}
while (c.i < items.len()) c.i++
print("while " + c.i + "\n")
local d = {i = 10}
do { d.i -= 3 } while (d.i > p.a)
print("do " + d.i + "\n")
for (local k = {j = 0}; k.j * 2 <= items[3]; k.j++) print(k.j + " ")
print("\n")
// the ternary, `!`, and chains whose jumps land on the test
foreach (v in items) {
    local t = v * 1 > p.a ? "big" : "small"
    local u = !(v + 0 < p.b) ? "notless" : "less"
    local w = (v > 0 && v * 1 < 5) ? "in" : "out"
    local z = (v < -1 || v + 0 > 6) ? "edge" : "mid"
    local q = v > 0 && v * 2 >= p.b
    print(v + ":" + t + "," + u + "," + w + "," + z + "," + q + " ")
}
print("\n")
// comparisons that fail, and one that goes through _cmp
try { if (p.s < p.a) print("no") } catch (e) { print(e + "\n") }
try { if (p.n >= 1.5) print("no") } catch (e) { print(e + "\n") }
class Ranked {
    r = 0
    constructor(x) { r = x }
    function _cmp(o) { print("cmp "); return r - o.r }
}
local lo = Ranked(1), hi = Ranked(5)
if (lo < hi) print("lo<hi\n")
if (hi.r + 0 > lo.r && !(hi < lo)) print("both\n")
class Broken { function _cmp(o) { throw "refused" } }
try { if (Broken() > Broken()) print("no") } catch (e) { print("caught " + e + "\n") }
// inside a generator and a switch
function gen() { foreach (v in items) if (v * 1 >= 1.5) yield v }
foreach (v in gen()) print(v + " ")
print("\n")
switch (items[1] > 1) { case true: print("yes\n"); break; default: print("no\n") }
local n = 0
for (local i = 0; i < 5; i++) { if (items[i] < 1) continue; if (items[i] > 5) break; n++ }
print("n " + n + "\n")
