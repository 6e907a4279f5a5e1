// const and enum are resolved at compile time through the const table
const LIMIT = 10
const NAME = "limit"
const NEG = -2.5
enum Colour { Red, Green = 5, Blue }
print(LIMIT + " " + NAME + " " + NEG + "\n")
print(Colour.Red + " " + Colour.Green + " " + Colour.Blue + "\n")
function useConst() { return LIMIT * 2 }
print(useConst() + "\n")
print(getconsttable().LIMIT + " " + ("Colour" in getconsttable()) + "\n")
getconsttable().LATE <- 7
print(compilestring("return LATE + 1")() + "\n")
local ct = getconsttable()
ct.Palette <- { Sky = "blue" }
print(compilestring("return Palette.Sky")() + "\n")
