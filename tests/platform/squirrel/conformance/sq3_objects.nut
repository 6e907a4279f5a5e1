// Weak references read through, delegation, classes extended after instantiation
class Obj { a = 1 }
local o = Obj()
local t = { w = o.weakref() }
local arr = [o.weakref()]
print(typeof t.w + " " + typeof arr[0] + " " + typeof t.rawget("w") + " " + t.w.a + "\n")
foreach (k, v in t) print(k + ": " + typeof v + "\n")
foreach (v in arr) print("element: " + typeof v + "\n")
o = null
print(typeof t.w + " " + typeof arr[0] + "\n")

local d = { x = 1, function _get(k) { if (k == "y") return "from _get"; throw null } }
local tt = {}.setdelegate(d)
print(tt.x + " " + tt.y + " " + ("x" in tt) + " " + tt.rawin("x") + " " + tt.len() + "\n")
tt.x = 5
print("delegate x " + d.x + ", own x " + tt.rawin("x") + "\n")
try { tt.z = 1 } catch (e) { print(e + "\n") }

local logd = { function _delslot(k) { print("_delslot " + k + "\n") } }
local t2 = { a = 1 }.setdelegate(logd)
delete t2.a
delete t2.b
print("a still there: " + t2.rawin("a") + "\n")

class Lazy { function _get(k) { throw null } }
local g = Lazy()
print(g.tostring().slice(0, 9) + " " + g.rawin("q") + " " + (g.getclass() == Lazy) + "\n")
try { g.missing } catch (e) { print(e + "\n") }

class C { x = 1 }
local c = C()
C.hello <- function() { return "hello " + x }
C.twice <- function(n) { return 2 * n }
print(c.hello() + " " + c.twice(4) + " " + C().hello() + "\n")
try { C.y <- 2 } catch (e) { print(e + "\n") }
