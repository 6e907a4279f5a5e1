// with the standard error handlers
// Loop tests at the bottom of a loop, local-indexed reads, table literals and method calls
// behave as the plain instruction sequences do.

// for and while loops: constant and local bounds, a bound that changes, continue and break
local s = ""
for (local i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; s += i }
local n = 3
for (local i = 0; i < n; i++) { s += "|" + i; if (i == 1) n = 2 }
local w = 0
while (w < 3) { w++; if (w == 2) continue; s += "w" + w }
for (local i = 10; i >= 8; i--) s += "d" + i
for (local i = 0; i <= 2; i++) s += "e" + i
for (local i = 5; i > 3; i -= 1) s += "g" + i
print(s + "\n")
// a counter that turns into a float, and one compared with a float bound
local floats = ""
for (local x = 0; x < 3; x += 1.5) floats += x + " "
for (local x = 0; x < 2.5; x++) floats += x + ";"
print(floats + "\n")
// a bound test that fails at the bottom reports the loop's own line
try {
    for (local i = 0; i < 3; i = "x") {}
} catch (e) { print(e + "\n") }
local k = 0
try {
    for (local j = 0; j < k; j++) {}
    for (local j = 0; j < 2; j = j + "") {}
} catch (e) { print(e + "\n") }
// walking a chain until null, and until not null
local head = null
for (local i = 0; i < 4; i++) head = { value = i, next = head }
local sum = 0, steps = 0
for (local p = head; p != null; p = p.next) { sum += p.value; steps++ }
local q = null, waited = 0
while (q == null) { waited++; if (waited == 3) q = 1 }
print(sum + " " + steps + " " + waited + "\n")
// foreach: arrays that grow or shrink inside the loop, tables, strings, generators, break
local arr = [1, 2, 3], seen = ""
foreach (i, v in arr) { seen += v; if (v == 2) arr.append(9) }
foreach (v in arr) { if (v == 9) break; seen += "." }
local shrink = [1, 2, 3, 4]
foreach (i, v in shrink) { seen += "s" + v; if (i == 1) shrink.pop() }
local t = { a = 1 }, tc = 0
foreach (k, v in t) tc += v
foreach (c in "ab") seen += c
function gen() { yield 1; yield 2 }
foreach (g in gen()) seen += "g" + g
foreach (i, v in []) seen += "never"
print(seen + " " + tc + "\n")
// local[local] and local.name reads: arrays, tables, strings, instances, delegates, misses
local m = [[1, 2], [3, 4]], idx = 1
local row = m[idx]
local tab = { x = 5, [2] = "two" }, key = "x", two = 2
local str = "hey", at = 1
print(row[idx] + " " + tab[key] + " " + tab[two] + " " + str[at] + " " + m[0][idx] + "\n")
local ys = [5, 6], z = 1, x2 = 10, p1 = 1, p2 = 2
print((x2 + ys[z]) + " " + (p1 < p2) + " " + (p2 <= p1) + " " + (p1 < p2 ? "lt" : "ge") + " " + [p1, p2, ys[p1]].len() + "\n")
if (p2 > p1) print("pair compared\n")
class P { a = 1; function get() { return a } }
local inst = P(), name = "a"
local parent = { inherited = 7 }
local child = {}.setdelegate(parent)
print(inst[name] + " " + inst.a + " " + inst.get() + " " + child.inherited + " " + row.len() + "\n")
local miss = "nothere"
try { print(tab[miss]) } catch (e) { print(e + "\n") }
try { print(tab.nothere) } catch (e) { print(e + "\n") }
try { print(row[idx + 5]) } catch (e) { print(e + "\n") }
local nul = null
try { print(nul.x) } catch (e) { print(e + "\n") }
local gett = { _get = function(k) { return "got " + k } }
local viaGet = {}.setdelegate(gett)
print(viaGet.anything + " " + viaGet[key] + "\n")
// table literals of every size, a key given twice, and delegated tables keep _newslot
local big = { a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10 }
local twice = { a = 1, a = 2 }
print(big.len() + " " + big.j + " " + twice.len() + " " + twice.a + " " + {}.len() + "\n")
// tables growing past the few entries searched in order, deletes on the way, and clear
local grow = {}, order = ""
for (local i = 0; i < 12; i++) {
    grow["k" + i] <- i
    if (i == 3) delete grow.k1
    if (i == 9) delete grow.k8
}
grow.k1 <- "back"
foreach (k, v in grow) order += k + "=" + v + " "
print(grow.len() + " " + ("k8" in grow) + " " + ("k9" in grow) + " " + grow.k1 + "\n" + order + "\n")
local few = { a = 1, b = 2, c = 3 }
delete few.b
few.d <- 4
few.b <- 5
local fewOrder = ""
foreach (k, v in few) fewOrder += k + v
few.clear()
few.z <- 26
print(fewOrder + " " + few.len() + " " + few.z + " " + ("a" in few) + " " + (clone grow).len() + "\n")
// methods: fields of every number type, and a method called with defaults and varargs
class Acc {
    i = 0
    f = 0.0
    mixed = 1
    function add(x) { i += x; f += x * 0.5; mixed += 0.25; i -= 1; i *= 1; return i }
    function opt(a, b = 10) { return a + b }
    function many(...) { return vargv.len() }
}
local acc = Acc()
for (local r = 0; r < 3; r++) acc.add(2)
print(acc.i + " " + acc.f + " " + acc.mixed + " " + acc.opt(1) + " " + acc.opt(1, 2) + " " + acc.many(1, 2, 3) + "\n")
try { acc.opt() } catch (e) { print(e + "\n") }
function deep(x) { return x <= 0 ? 0 : 1 + deep(x - 1) }
print(deep(1000) + "\n")
// a test that fails at the bottom is reported on the loop's line
local last = 0
for (; last < 3;
     last = "x") {
    last = last
}
