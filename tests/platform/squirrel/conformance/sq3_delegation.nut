// A table's delegate is searched in full (its slots, its own delegates, the default methods)
// before any _get is called; table.map
local calls = []
local d = { shared = "from d", _get = function(k) { calls.append(k); return "got " + k } }
local obj = { own = 1 }
obj.setdelegate(d)
print((obj.getdelegate() == d) + " " + obj.len() + " " + obj.shared + " " + obj.own + "\n")
obj.rawset("added", 2)
print(obj.rawget("added") + " " + obj.rawdelete("added") + " " + obj.rawin("added") + "\n")
print(obj.missing + " " + typeof obj.keys + " " + calls.len() + "\n")
// two levels: the inner delegate's _get answers for the outer one before the outer's _get
local inner = { _get = function(k) { calls.append("inner " + k); if (k == "deep") return "deep"; throw null } }
local mid = { _get = function(k) { calls.append("mid " + k); return "mid answers " + k } }
mid.setdelegate(inner)
local top = {}
top.setdelegate(mid)
calls.clear()
print(top.deep + "; " + top.other + "; " + (top.getdelegate() == mid) + "\n")
foreach (c in calls) print(c + "\n")
// _get throwing null means not found
local none = {}
none.setdelegate({ _get = function(k) { throw null } })
try { print(none.nothing + "\n") } catch (e) { print(e + "\n") }
print(none.tostring() == none.tostring())
print("\n")
// map: one result per slot, in the table's own order
local t = { a = 1, b = 2, c = 3 }
local sum = 0
foreach (x in t.map(function(k, v) { return k + "=" + v })) {
  sum += x.len()
}
print(sum + " " + t.map(@(k, v) v * 10).reduce(@(a, b) a + b) + " " + {}.map(@(k, v) v).len() + "\n")
try { t.map(function(k, v) { if (v == 2) throw "stop at " + k; return v }) } catch (e) { print(e + "\n") }
// a long chain: each level's _get answers only its own key, the innermost is asked first
local head = {}
local cur = head
for (local i = 0; i < 7; ++i) {
  local next = { _get = (@(i) function(k) { if (k == "x" + i) return i; throw null })(i) }
  cur.setdelegate(next)
  cur = next
}
print(head.x0 + " " + head.x3 + " " + head.x5 + " " + head.len() + "\n")
try { head.nope } catch (e) { print(e + "\n") }
