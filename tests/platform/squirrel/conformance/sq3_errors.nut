// Error texts
foreach (f in [@() 1 < "a", @() "abc" > 2.5, @() [] < {}, @() null < 1]) {
    try { f() } catch (e) { print(e + "\n") }
}
function two(a, b) { return a }
function some(a, b = 1) { return a }
function more(a, ...) { return a }
foreach (f in [@() two(1), @() two(1, 2, 3), @() some(), @() more()]) {
    try { f() } catch (e) { print(e + "\n") }
}
try { [3, 1, 2].sort(@(a, b) "x") } catch (e) { print(e + "\n") }
try { [3, 1, 2].sort(function(a, b) { throw 5 }) } catch (e) { print(e + "\n") }
try { [3, 1, 2].sort(function(a, b) { throw "mine" }) } catch (e) { print(e + "\n") }
try { [1, 2][5] } catch (e) { print(e + "\n") }
try { "abc".slice(2, 1) } catch (e) { print(e + "\n") }
try { "abc".slice(0, 10) } catch (e) { print(e + "\n") }
try { [1, 2, 3].slice(-5) } catch (e) { print(e + "\n") }
try { array(-1) } catch (e) { print(e + "\n") }
local empty = {}
try { empty.rawget("nothing") } catch (e) { print(e + "\n") }
