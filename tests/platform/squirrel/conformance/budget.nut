// a runaway loop stops with the budget error; the catch cannot keep it running
local caught = 0
try {
    while (1) {}
} catch (e) { print(e + "\n"); caught++ }
try { while (1) {} } catch (e) { caught++ }
print(caught + "\n")
