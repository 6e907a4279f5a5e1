// with the standard error handlers
// Loop steps joined to their tests, arithmetic on local[local], and small tables behave as
// the plain instruction sequences and a plain hash table do.

// counting up and down, bounds that change or are floats, continue and break
local s = "", zero = 0, three = 3
for (local i = 5; i > zero; i--) s += i
for (local i = 3; i >= zero; i--) { if (i == 2) continue; s += "d" + i }
for (local i = 3; i >= 0; i--) { if (i == 2) continue; s += "c" + i }
local n = 4
for (local i = 0; i <= n; i++) { s += "|" + i; if (i == 1) n = 2 }
local lim = 2.5
for (local i = 0; i < lim; i++) s += " f" + i
local ten = 10
for (local i = 0; i < ten; i++) { if (i == 3) break; s += " b" + i }
print(s + "\n")
// the counter turned into a float or a string in the body, the bound into a string
local t = ""
for (local i = 0; i < three; i++) { t += i + ";"; if (i == 1) i = 1.5 }
for (local i = 0; i < 3; i++) { t += i + ","; if (i == 1) i = 1.5 }
try { for (local i = 0; i < three; i++) { if (i == 1) i = "x" } } catch (e) { t += " " + e }
try { local b = 2; for (local i = 0; i < b; i++) b = "y" } catch (e) { t += " " + e }
print(t + "\n")
// wrapping past the largest integer ends an upward loop
local steps = 0
for (local i = 9223372036854775805; i > zero; i++) steps++
for (local i = 9223372036854775805; i > 0; i++) steps++
print(steps + "\n")
// a closure that changes the counter, and a loop inside a generator
local seen = ""
local twenty = 20
for (local i = 0; i < twenty; i++) {
    local jump = function() { i += 5 }
    seen += i + " "
    jump()
}
function counting(m) { for (local i = 0; i < m; i++) yield i * 10 }
foreach (v in counting(3)) seen += "g" + v
print(seen + "\n")
// step and test on different lines
local lines = 0
for (local i = 0; i < three;
     i++) lines += i
print(lines + "\n")

// local (+ - * /) local[local]: numbers of both kinds, mixed, and the slow cases
local ints = [6, 4], floats = [1.5, 0.5], k = 0, one = 1
local x = 12, y = 3.0
print((x + ints[k]) + " " + (x - ints[one]) + " " + (x * ints[k]) + " " + (x / ints[one]) + " " +
      (y + floats[k]) + " " + (y * floats[one]) + " " + (y / floats[one]) + " " + (x * floats[k]) + " " + (y - ints[k]) + "\n")
try { local zero = [0]; print(x / zero[k]) } catch (e) { print(e + "\n") }
try { print(x + ints[one + 5]) } catch (e) { print(e + "\n") }
local nulls = [null]
try { print(x + nulls[k]) } catch (e) { print(e + "\n") }
local word = "a", words = ["b"], text = "AB"
print((word + words[k]) + " " + (x + text[one]) + "\n")
// tables, delegates with _get, instances with metamethods, weak references
local tab = { a = 2 }, key = "a", miss = "zz"
local parent = { _get = function(name) { return 7 } }
local child = { a = 3 }.setdelegate(parent)
print((x * tab[key]) + " " + (x * child[key]) + " " + (x * child[miss]) + "\n")
try { print(x * tab[miss]) } catch (e) { print(e + "\n") }
class V {
    n = 0
    constructor(v) { n = v }
    function _mul(o) { return "V*" + o }
    function _add(o) { return "V+" + o }
}
local vs = [V(2)], v = V(3)
print((v * ints[k]) + " " + (v + floats[one]) + "\n")
try { print(x * vs[k]) } catch (e) { print(e + "\n") }
local held = { z = 1 }, weak = [held.weakref()]
try { print(x + weak[k]) } catch (e) { print(e + "\n") }
// the left operand is read before a _get that changes it
local left = 1
local bump = function() { left = 100; return 5 }
local lazy = {}.setdelegate({ _get = function(name) { return bump() } })
print((left + lazy[key]) + " " + left + "\n")

// one read site meeting instances of several classes: fields and methods at other slots in
// a derived class, a method replaced after instances exist, tables and a class made anew
class A {
    first = 1
    second = 2
    function name() { return "A" }
    function sum() { return first + second }
}
class B extends A {
    extra = 10
    second = 20
    function name() { return "B" }
}
class C {
    second = "c"
    function name() { return "C" }
}
function describe(o) { return o.name() + o.second + " " }
function bumpSecond(o) { o.second += 1; return o.second }
local mixed = [A(), B(), C(), { second = "t", name = function() { return "T" } }], seenBy = ""
for (local round = 0; round < 2; round++)
    foreach (o in mixed) seenBy += describe(o)
seenBy += mixed[1].sum() + " " + bumpSecond(mixed[0]) + " " + bumpSecond(mixed[1]) + " " + mixed[0].second + " "
A.name <- function() { return "A2" }
foreach (o in mixed) seenBy += describe(o)
for (local round = 0; round < 3; round++) {
    // each round's class is new: its slots are not the last one's
    local D = round == 1 ? class { pad = 0; second = "d" + round; function name() { return "D" } }
                         : class { second = "e" + round; function name() { return "E" } }
    seenBy += describe(D())
}
try { describe(C.instance()) } catch (e) { seenBy += e }
local wrong = [A(), 5]
try { foreach (o in wrong) seenBy += " " + o.second } catch (e) { seenBy += " " + e }
print(seenBy + "\n")

// compound assignments to fields and globals, kept as values and as statements
counter <- 0
class Tally {
    hits = 0
    boxed = null
    constructor() { boxed = V(1) }
    function step() { hits += 2; local kept = (hits += 1); counter += kept; boxed += 1; return kept }
}
local tally = Tally(), kept = 0
for (local i = 0; i < 3; i++) kept = tally.step()
print(kept + " " + tally.hits + " " + counter + " " + tally.boxed + "\n")

// small tables: growing past the entries kept in the table and past the ones searched in order
local grow = {}, order = ""
for (local i = 0; i < 10; i++) {
    grow["k" + i] <- i
    if (i == 4) { delete grow.k0; delete grow.k2 }
}
foreach (name, val in grow) order += name + val + " "
print(grow.len() + " " + order + "\n")
local four = { a = 1, b = 2, c = 3, d = 4 }
local copy = clone four
four.e <- 5
delete four.a
copy.a = 10
local fo = ""
foreach (name, val in four) fo += name + val
foreach (name, val in copy) fo += " " + name + val
four.clear()
four.z <- 0
print(fo + " | " + four.len() + " " + ("a" in four) + " " + four.z + "\n")
// literal entries of every simple kind, beside computed ones, and locals declared after them
local loc = "L"
local lit = { a = 1, b = 2.5, c = null, d = true, e = "s", f = loc, "g": 3, [1 + 1] = 4, function h() { return 8 } }
local after = 9, nested = [{ x = loc }, { y = after, z = { w = after } }]
local litOrder = ""
foreach (name, val in lit) litOrder += name + "=" + (typeof val == "function" ? val() : val) + " "
print(litOrder + after + " " + nested[0].x + nested[1].y + nested[1].z.w + "\n")
// tables freed by the thousand and made again start empty, without delegates, and weak
// references to the freed ones read null
local weaks = [], proto = { inherited = 1 }
for (local r = 0; r < 3; r++) {
    local many = []
    for (local i = 0; i < 1500; i++) many.append({ value = i, other = -i }.setdelegate(proto))
    weaks.append(many[7].weakref())
    many = null
}
local fresh = [], bad = 0
for (local i = 0; i < 1500; i++) fresh.append({})
foreach (f in fresh) if (f.len() != 0 || f.getdelegate() != null || ("value" in f)) bad++
local gone = 0
foreach (w in weaks) if (w == null) gone++
print(bad + " " + gone + " " + fresh[1499].len() + "\n")
// a test that fails once joined to its step is reported on the loop's line
local bound = 2
for (local i = 0; i < bound; i++)
    bound = "z"
