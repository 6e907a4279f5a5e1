// Texts the compiler refuses with an error instead of crashing
foreach (text in ["return: 1", "function f() { return: 1 }", "return :", "yield: 2", "return -: 1"]) {
  try { compilestring(text); print(text + " -> compiled\n") } catch (e) { print(text + " -> " + e + "\n") }
}
