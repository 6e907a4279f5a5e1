// Tail calls reuse the frame; plain recursion goes thousands deep; overflow is catchable
function countdown(n) { if (n == 0) return "done"; return countdown(n - 1) }
print(countdown(200000) + "\n")
function even(n) { if (n == 0) return true; return odd(n - 1) }
function odd(n) { if (n == 0) return false; return even(n - 1) }
print(even(100001) + "\n")
function acc(n, total = 0) { return n == 0 ? total : acc(n - 1, total + n) }
print(acc(100000) + "\n")
function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1) }
print(depth(5000) + "\n")
function forever(n) { return 1 + forever(n + 1) }
try { forever(0) } catch (e) { print("caught: " + e + "\n") }
// a tail call inside try keeps the handler
function thrower() { throw "from callee" }
function guarded() { try { return thrower() } catch (e) { return "handled " + e } }
print(guarded() + "\n")
// the tail-called function's error names the right count
function two(a, b) { return a + b }
function wrong() { return two(1) }
try { wrong() } catch (e) { print(e + "\n") }
print("still running\n")
