// doubling a string stops at the memory cap, not at the end of memory
local s = "0123456789abcdef"
try { while (true) s += s } catch (e) { print(e + " " + s.len() + "\n") }
