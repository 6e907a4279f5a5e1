// One lookup site meeting tables whose entries move: the same name at other positions, a
// name deleted and added again, a table grown past its small size, and values swapped for
// tables with and without the name.

function readName(t) { return t.name }
function callName(t) { return t.name() }
function bumpName(t) { t.name += 1; return t.name }

local a = {name = "a"}
local b = {first = 1, second = 2, name = "b"}
local c = {first = 1}
c.setdelegate({name = "delegated"})
local d = {}
foreach (t in [a, b, c, a, b]) {
    try {
        print(readName(t) + " ")
    } catch (e) {
        print("error: " + e + " ")
    }
}
try {
    print(readName(d))
} catch (e) {
    print("error: " + e)
}
print("\n")

// Delete and add again: the entry moves to the end.
local moving = {name = 1, x = 2, y = 3}
print(readName(moving) + " ")
delete moving.name
try {
    print(readName(moving) + " ")
} catch (e) {
    print("error: " + e + " ")
}
moving.name <- 10
print(readName(moving) + " " + bumpName(moving) + " ")
delete moving.x
print(readName(moving) + "\n")

// Grown past the linear size and rehashed, with a delete in between.
local big = {name = 0}
for (local i = 0; i < 40; i++) {
    big["k" + i] <- i
    if (i == 20)
        delete big.name
    if (i == 30)
        big.name <- 30
    if (i % 10 == 0 || i > 28 && i < 32) {
        try {
            print(readName(big) + " ")
        } catch (e) {
            print("x ")
        }
    }
}
print("\n")

// Methods through one call site on tables, arrays and a table replaced under the same name.
local withFn = {name = function() { return "fn1" }}
local other = {pad = 0, name = function() { return "fn2" }}
foreach (t in [withFn, other, withFn]) print(callName(t) + " ")
withFn.name = function() { return "fn3" }
print(callName(withFn) + "\n")

// Free names read from a table used as `this`, changing between calls.
function freeRead() { return name }
local env1 = {name = "env1"}
local env2 = {pad1 = 0, pad2 = 0, name = "env2"}
print(freeRead.call(env1) + " " + freeRead.call(env2) + " ")
delete env1.name
::name <- "root"
print(freeRead.call(env1) + " ")
env1.name <- "env1 again"
print(freeRead.call(env1) + "\n")

// Compound assignments through a free name on tables with the name at other positions.
function addFree() { count += 2; return count }
local s1 = {count = 1}
local s2 = {a = 0, b = 0, count = 100}
print(addFree.call(s1) + " " + addFree.call(s2) + " " + addFree.call(s1) + "\n")

// A weak reference in a table entry reads as its target, or null once it is gone.
local holder = {}
local kept = [1, 2, 3]
holder.name <- kept.weakref()
print(readName(holder).len() + " ")
kept = null
print(readName(holder) + "\n")
