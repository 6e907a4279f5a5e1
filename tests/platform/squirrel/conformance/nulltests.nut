// Tests of a local against null in every place a condition jumps: if/else, loops, switch,
// the ternary, and joined with && and ||.

local values = [null, 0, false, "", [], {}, 1.5]
foreach (i, v in values) {
    local s = ""
    if (v == null) s += "eq "
    else s += "ne "
    if (v != null) s += "value " 
    if (!(v == null)) s += "not-eq "
    s += (v == null ? "t" : "f") + (v != null ? "t" : "f")
    print(i + ": " + s + "\n")
}

// A linked list walked while the node is not null, and a loop waiting for a value.
local list = null
for (local i = 0; i < 4; i++)
    list = {value = i, next = list}
local node = list
local walked = ""
while (node != null) {
    walked += node.value
    node = node.next
}
local waited = null
local rounds = 0
while (waited == null) {
    rounds++
    if (rounds == 3)
        waited = rounds
}
local doRounds = 0
local later = null
do {
    doRounds++
    if (doRounds > 2) later = "set"
} while (later == null)
print(walked + " " + rounds + " " + doRounds + "\n")

// Joined conditions: the second test is a jump target of the first.
function both(a, b) {
    local r = ""
    if (a != null && b != null) r += "both "
    if (a == null || b == null) r += "one-missing "
    if (a != null || b != null) r += "any "
    if (a == null && b == null) r += "none "
    return r
}
print(both(1, 2) + "| " + both(null, 2) + "| " + both(1, null) + "| " + both(null, null) + "\n")

// switch with a null case, continue and break, and a weak reference whose target went.
function kind(x) {
    switch (x) {
    case null: return "null"
    case 0: return "zero"
    default: return "other"
    }
}
print(kind(null) + " " + kind(0) + " " + kind("a") + "\n")
local kept = ""
foreach (v in [1, null, 2, null, 3]) {
    if (v == null) continue
    if (v != null && v > 2) break
    kept += v
}
local target = [1]
local weak = target.weakref()
target = null
local w = weak
print(kept + " " + (w == null) + " " + (w.ref() == null) + "\n")

// A local assigned inside the tested branch, and tests inside generators.
function gen() {
    local v = null
    for (local i = 0; i < 3; i++) {
        if (v == null) v = i
        else v = null
        yield v
    }
}
local seen = ""
foreach (x in gen())
    seen += (x == null ? "n" : x) + " "
print(seen + "\n")
