// with the standard error handlers
// Errors raised in a generator or a thread and caught by the script are not reported
function gen(n) { for (local i = 0; i < n; ++i) yield i; throw "gen done " + n }
local g = gen(1)
try { resume g; resume g } catch (e) { print("caught " + e + "\n") }
try { foreach (x in gen(2)) print(x + "\n") } catch (e) { print("caught " + e + "\n") }
// the try is a call further out, the generator runs in a generator
function drain(n) { foreach (x in gen(n)) {} }
try { drain(3) } catch (e) { print("caught " + e + "\n") }
function outer() { foreach (x in gen(4)) yield x }
try { foreach (x in outer()) {} } catch (e) { print("caught " + e + "\n") }
// a generator's own try
function guarded() { try { yield 1; throw "inside" } catch (e) { yield "kept " + e } }
local h = guarded()
print(resume h + " " + resume h + "\n")
// a thread catching its own error
local th = newthread(function() { try { throw "in thread" } catch (e) { return "thread caught " + e } })
print(th.call() + "\n")
local sleeper = newthread(function() { try { suspend("asleep"); throw "woken" } catch (e) { return "after " + e } })
print(sleeper.call() + " " + sleeper.wakeup() + "\n")
// a generator in a thread, resumed again after the thread wakes
local inner = newthread(function() { local it = gen(1); resume it; suspend(1); try { resume it } catch (e) { return "woke " + e } })
print(inner.call() + " " + inner.wakeup() + "\n")
// not caught: reported once
function lone() { local it = gen(0); resume it }
lone()
