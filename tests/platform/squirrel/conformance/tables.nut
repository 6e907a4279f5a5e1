// tables, slots, delegates, delete, in, clone
local t = { a = 1, b = "two", ["c"] = 3, "d": 4 }
t.e <- 5
t["f"] <- 6
print(t.len() + " " + t.a + t.b + t.c + t.d + t.e + t.f + "\n")
t.a = 10
print(t.a + "\n")
try { t.zz = 1 } catch (e) { print(e + "\n") }
try { local x = t.missing } catch (e) { print(e + "\n") }
print(("a" in t) + " " + ("q" in t) + "\n")
print(delete t.a + " " + ("a" in t) + "\n")
local keys = []
foreach (k, v in { x = 1, y = 2, z = 3 }) keys.append(k + "=" + v)
print(keys.len() + "\n")
local proto = { greet = function() { return "hi " + name } }
local d = { name = "d" }
d.setdelegate(proto)
print(d.greet() + " " + (d.getdelegate() == proto) + "\n")
print(d.rawin("greet") + " " + ("greet" in d) + "\n")
local c = clone d
c.name = "c"
print(c.greet() + " " + d.name + "\n")
local nested = { inner = { deeper = { value = 99 } } }
print(nested.inner.deeper.value + "\n")
nested.inner.deeper.value += 1
print(nested.inner.deeper.value + "\n")
nested.inner.deeper.value++
print(nested["inner"]["deeper"]["value"] + "\n")
local counts = {}
foreach (w in ["a", "b", "a", "c", "a"]) {
    if (w in counts) counts[w]++
    else counts[w] <- 1
}
print(counts.a + " " + counts.b + " " + counts.c + "\n")
print(t.rawget("b") + "\n")
t.rawset("g", 7)
print(t.g + "\n")
t.rawdelete("g")
print(("g" in t) + "\n")
local n = { [1] = "one", [2.5] = "float" }
print(n[1] + " " + n[2.5] + "\n")
try { n[null] <- 1 } catch (e) { print(e + "\n") }
t.clear()
print(t.len() + "\n")
// <- on a table with a delegate: _newslot hears only of new keys
local guarded = { a = 1 }.setdelegate({ _newslot = function(k, v) { print("new " + k + "\n"); rawset(k, v * 10) } })
guarded.a <- 2
guarded.b <- 3
guarded.b <- 4
print(guarded.a + " " + guarded.b + "\n")
