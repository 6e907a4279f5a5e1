// weak references and the cycle collector
local t = { v = 1 }
local w = t.weakref()
print(typeof w + " " + w.ref().v + "\n")
t = null
print((w.ref() == null) + "\n")
print((5).weakref() + "\n")
collectgarbage()
function makeCycles(n) {
    for (local i = 0; i < n; i++) {
        local a = {}, b = { other = a }
        a.other <- b
    }
}
makeCycles(10)
print(collectgarbage() + "\n")
print(collectgarbage() + "\n")
local self = {}
self.me <- self
local keep = self.weakref()
self = null
collectgarbage()
print((keep.ref() == null) + "\n")
class Node { next = null }
local n1 = Node(), n2 = Node()
n1.next = n2; n2.next = n1
local nw = n1.weakref()
n1 = null; n2 = null
collectgarbage()
print((nw.ref() == null) + "\n")
local arr = []
arr.append(arr)
arr = null
print((collectgarbage() > 0) + "\n")
