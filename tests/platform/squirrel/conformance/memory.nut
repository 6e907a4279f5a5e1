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
// instances without fields go at once, even inside another free, and take their class with
// them when they held it last; the collector still finds one in a cycle
class Bare { function get() { return 1 } }
local bares = [], bareRefs = []
for (local i = 0; i < 2000; i++) { local b = Bare(); bares.append(b); bareRefs.append(b.weakref()) }
bares = null
local alive = 0
foreach (r in bareRefs) if (r != null) alive++  // a weak reference read from an array is its referent
print(alive + "\n")
local Lone = class {}
local lone = [Lone(), Lone()]
local loneClass = Lone.weakref()
Lone = null
lone = null
print((loneClass.ref() == null) + "\n")
class Keeper { static held = [] }
Keeper.held.append(Keeper())
local keeperRef = Keeper.held[0].weakref()
Keeper = null
print((keeperRef.ref() != null) + " " + collectgarbage() + " " + (keeperRef.ref() == null) + "\n")
