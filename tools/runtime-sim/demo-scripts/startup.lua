-- The demo's own start-up script: what the simulated game brings along, as a game's own
-- scripts folder would. scripts/run --demo names this folder; qScope3's start-up script
-- runs this one after its own.

local folder = QSCOPE_DEMO_SCRIPTS
local ok, message = pcall(dofile, folder .. "/ui/halvern.lua")
if not ok then
    print("demo: " .. tostring(message))
end
