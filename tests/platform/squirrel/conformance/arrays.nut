// arrays and their default delegate
local a = [1, 2, 3]
a.append(4)
a.push(5)
print(a.len() + " " + a.top() + " " + a.pop() + " " + a.len() + "\n")
a.insert(0, 0)
print(a.remove(1) + " " + a[0] + a[1] + "\n")
a.extend([7, 8])
local s = ""
foreach (i, v in a) s += i + ":" + v + " "
print(s + "\n")
print(a.find(7) + " " + a.find(99) + "\n")
a.reverse()
print(a[0] + "\n")
local b = [5, 3, 9, 1, 7]
b.sort()
print(b[0] + "" + b[1] + b[2] + b[3] + b[4] + "\n")
b.sort(function(x, y) { return y <=> x })
print(b[0] + "" + b[4] + "\n")
local sl = b.slice(1, 3)
print(sl.len() + " " + sl[0] + " " + b.slice(-2)[0] + "\n")
print([1, 2, 3, 4].filter(@(i, v) v % 2 == 0).len() + "\n")
print([1, 2, 3, 4].reduce(@(acc, v) acc + v) + "\n")
local ap = [1, 2]
ap.apply(@(v) v * 3)
print(ap[1] + "\n")
local r = array(3, "x")
print(r.len() + r[2] + "\n")
r.resize(5, 0)
print(r.len() + " " + r[4] + "\n")
r.resize(1)
print(r.len() + "\n")
try { r[5] = 1 } catch (e) { print(e + "\n") }
try { local q = r[-1] } catch (e) { print(e + "\n") }
local m = [[1, 2], [3, 4]]
m[1][0] += 10
print(m[1][0] + "\n")
r.clear()
print(r.len() + " " + typeof r + "\n")
local c = clone b
c[0] = -1
print(b[0] + " " + c[0] + "\n")
// append and push answer the array, also when it appends itself; a bound environment or the
// wrong arguments go through the full call
local chain = []
print((chain.append(1).push(2).append(3) == chain) + " " + chain.len() + "\n")
chain.append(chain)
print((chain[3] == chain) + " " + chain.top().len() + "\n")
foreach (call in [@() chain.append(), @() chain.append(1, 2), @() chain.append.bindenv({})(1),
                  @() [].append.call({}, 1)]) {
    try { call(); print("no error\n") } catch (e) { print(e + "\n") }
}
print(chain.len() + "\n")
chain.clear()
