// array.sort: the order of equal elements and of the compare calls, errors part way
local tags = @(a) a.map(@(x) x[1]).reduce(@(s, t) s + t)
local pairs = [[1, "a"], [0, "b"], [1, "c"], [0, "d"], [1, "e"], [0, "f"], [1, "g"]]
local seen = []
pairs.sort(function(x, y) { seen.append(x[1] + y[1]); return x[0] <=> y[0] })
print(tags(pairs) + "\n" + seen.reduce(@(s, p) s + " " + p) + "\n")
local five = [[2, "p"], [1, "q"], [2, "r"], [1, "s"], [2, "t"]]
five.sort(@(x, y) x[0] <=> y[0])
print(tags(five) + "\n")
// a float from the compare function is cut to an integer: -0.5 and 0.5 count as equal
local halves = [[1, "a"], [2, "b"], [1, "c"], [2, "d"]]
halves.sort(@(x, y) (x[0] - y[0]) * 0.5)
print(tags(halves) + "\n")
local plain = [4, 2, 7, 1, 3, 6, 5, 0]
plain.sort()
print(plain.reduce(@(s, x) s + "" + x) + " " + [].sort().len() + " " + [9].sort()[0] + "\n")
// a failing comparison names its pair; the array keeps the order reached
local nums = [5, 3, 8, 1, 9, 2, 7, 4, 6, 0]
local count = 0
try {
  nums.sort(function(x, y) { if (++count == 6) throw "call 6: " + x + " " + y; return x <=> y })
} catch (e) {
  print(e + "\n")
}
print(nums.reduce(@(s, x) s + " " + x) + "\n")
local mixed = [3, 1, "x", 2, 5]
try { mixed.sort() } catch (e) { print(e + "\n") }
try { [1, 2].sort(@(x, y) -1) } catch (e) { print(e + "\n") }
try { [1, 2].sort(@(x, y) "less") } catch (e) { print(e + "\n") }
