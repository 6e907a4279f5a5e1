// Member reads that miss, metamethods found by slot, and instance fields laid out once per
// class, seen from one read site across changes to the class.

// a read site that missed finds the method added to the class afterwards
class A { f = 1 }
local a = A()
local read = function(o) { try { local m = o.later; return m.call(o) } catch (e) { return "missing" } }
local s = read(a)
A.later <- function() { return "added " + f }
s += " " + read(a) + " " + read(A())
print(s + "\n")

// _get added after instances exist, then replaced; a derived class keeps its base's _get
class B { v = 2 }
local b = B()
local name = function(o) { try { return o.q } catch (e) { return "none" } }
s = name(b)
B._get <- function(k) { return "get " + k }
s += " " + name(b)
B._get <- function(k) { if (k == "q") return "second"; throw null }
s += " " + name(b)
class C extends B { w = 3 }
local c = C()
s += " " + name(c) + " " + c.v + c.w
print(s + "\n")

// a miss that falls through _get to the instance's default methods, and one raised by _get
class D { function _get(k) { throw null } }
local d = D()
print((d.getclass() == D) + " " + name(d) + "\n")

// one read site, several classes: a member, a miss, the same name at another slot
class E { q = "e" }
class F { a = 0; b = 0; q = "f" }
foreach (o in [E(), b, F(), d, E(), a]) print(name(o) + ";")
print("\n")

// field defaults are the class's: assigning to one is refused; fields of base and derived
class G { x = 1; function m() { return x } }
local g1 = G()
try { G.x = 5 } catch (e) { print(e + "\n") }
local g2 = G()
class H extends G { y = 7; z = null }
local h = H()
h.z = "z"
print(g1.x + " " + g2.x + " " + g2.m() + " " + h.x + h.y + h.z + " " + H().z + "\n")

// instances freed by the thousand and made again start from their class's defaults; weak
// references to the freed ones read null
class P { n = 0; t = null }
local refs = []
for (local i = 0; i < 3000; i++) {
    local p = P()
    p.n = i
    p.t = {}
    if (i % 1000 == 0) refs.append(p.weakref())
}
local q = P()
local alive = 0
foreach (r in refs) if (r != null) alive++
print(q.n + " " + q.t + " " + refs.len() + " " + alive + "\n")

// calls on a class from one call site: a method replaced and one added later, the class as
// `this`, an instance, a table, a class without the method, and the class's default methods
class S { static k = 4; function f() { return "f" } }
class T {}
local callOn = function(o) { try { return o.f() } catch (e) { return "no f" } }
s = callOn(S) + " " + callOn(T)
S.f <- function() { return "g" + this.k }
T.f <- function() { return "t" }
s += " " + callOn(S) + " " + callOn(S()) + " " + callOn({f = @() "table"}) + " " + callOn(T) + " " + callOn(class {})
print(s + " " + S.rawget("k") + "\n")
