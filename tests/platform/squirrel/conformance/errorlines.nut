// An error reports the line of the instruction that raised it, also where the instructions
// before it (loads, pops, jumps and the fast paths of others) do not keep the frame's place.
seterrorhandler(function(e) { print(e + " at line " + getstackinfos(2).line + "\n") })
local t = {}, arr = [1, null], n = null, s = "s", i = 1
function plus(x, y) {
    local z = x
    return z
        + y
}
function lessThan(x, y) {
    local a = x, b = y
    if (a < b)
        return 1
    if (a
        < b.tostring())
        return 2
    return 0
}
local cases = [
    function() {
        local a = 1
        local b = a
        return a +
            n
    },
    function() { local k = "missing"
        return t[k] },
    function() { local a = i
        return t.missing },
    function() { local a = i
        return {}.missing },
    function() { local a = i
        return undefinedName },
    function() { local a = i, x = arr
        return a + x[i] },
    function() { local a = n
        a++ },
    function() { local a = i
        return a <=> s },
    function() { local a = i
        foreach (v in a) {} },
    function() { local a = i
        arr[5] = a },
    function() { local a = i
        return [a][3] },
    function() { return plus(1, null) },
    function() { return lessThan(1, "x") },
    function() { return lessThan(3, 2.5) },
    function() { local a = i
        for (local j = 0; j < 2; j = j + s) a++ },
    function() { local a = i
        while (a < 3) a = a ? "x" : 1 },
]
foreach (c in cases) {
    try { c.call(this) } catch (e) {}
}
