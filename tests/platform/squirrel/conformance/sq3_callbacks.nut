// map and apply pass as many of (value, index, array) as the function declares; reduce takes
// an initial value
local show = @(a) a.reduce(@(s, x) s + " " + x, "").slice(1)
local a = [10, 20, 30]
print(show(a.map(@(v) v + 1)) + " | " + show(a.map(@(v, i) v + i)) + " | " + show(a.map(@(v, i, arr) arr.len() + i)) + "\n")
print(show(a.map(function(...) { return vargv.len() })) + " | " + show(a.map(function(v, i = 100) { return i })) + "\n")
local b = [1, 2, 3]
b.apply(@(v, i) v * 10 + i)
print(show(b) + " | " + show(b.apply(@(v, i, arr) arr == b)) + "\n")
print([1, 2, 3].reduce(@(p, x) p + x, 100) + " " + [1, 2, 3].reduce(@(p, x) p + x) + " " + [].reduce(@(p, x) p + x, "init") + " " + [].reduce(@(p, x) p + x) + "\n")
print([5].reduce(@(p, x) p + "/" + x, "s") + " " + [5].reduce(@(p, x) p + "/" + x) + "\n")
try { a.map(@(v, i, arr, extra) v) } catch (e) { print(e + "\n") }
