-- Builds the main frame's user interface. The frame calls createStaticUI (menus and the
-- status bar) and createLayoutUI (the docked panels) with itself; each returns true when
-- built.

qScopeUI = qScopeUI or {}

-- The menu actions, by name, so menus, buttons and the script entry share them. The
-- capture functions come with the qscope table; an action whose function is missing does
-- nothing.
local function call(name)
    return function()
        local f = qscope and qscope[name]
        if f then f() end
    end
end

qScopeUI.actions = {
    connect = call("connect"),
    disconnect = call("disconnect"),
    loadCapture = call("loadQPK"),
    loadBackup = call("loadAutobak"),
    saveCapture = call("saveQPK"),
    saveSlice = call("saveTimeSliceQPK"),
    importStream = call("importNetStream"),
    merge = call("startMergeOp"),
    target = call("showConnectionTargetDialog"),
    buffer = call("showBufferSettingsDialog"),
    userGuide = call("showUserGuide"),
    exit = function() app.exit() end,
}

-- The stock panels of the layout, in the order they are asked for.
qScopeUI.stockWindows = {
    "Viewport", "AgentControl", "AgentInspector", "Session", "Environment", "Watch", "SCUD",
    "Log", "Network", "PacketDebugger", "StorageDebugger",
}

-- The names the docked layouts know the stock panels by, where they differ from the stock name.
qScopeUI.layoutTitles = {
    AgentControl = "Agent Control", AgentInspector = "Inspector", SCUD = "Console",
    PacketDebugger = "Packet Debugger", StorageDebugger = "Storage Debugger",
}

-- Adds a stock window; one that this build does not make is left out (the frame logs it).
local function addStock(frame, name, options)
    return pcall(frame.addWindow, frame, name, options)
end

function createStaticUI(frame)
    local a = qScopeUI.actions
    frame:setMenuBar {
        { "&File", {
            { "&Connect", a.connect },
            { "&Disconnect", a.disconnect },
            "-",
            { "&Load Capture...", "Ctrl+O", a.loadCapture },
            { "Load Automatic &Backup", a.loadBackup },
            { "&Save Capture...", "Ctrl+S", a.saveCapture },
            { "Save &Time Slice...", a.saveSlice },
            { "&Import Network Stream...", a.importStream },
            { "&Merge Captures...", a.merge },
            "-",
            { "&Recent Captures", stock = "RecentFilesMenu" },
            "-",
            { "E&xit", a.exit },
        } },
        { "&Capture", {
            { "Connection &Target...", a.target },
            { "&Buffer Settings...", a.buffer },
        } },
        { "&Options", stock = "OptionsMenu" },
        { "&Layout", stock = "LayoutMenu" },
        { "&Window", stock = "WindowMenu" },
        { "&Help", {
            { "&User Guide", a.userGuide },
        } },
    }
    addStock(frame, "qScopeStatusBar", { dock = "bottom" })
    return true
end

function createLayoutUI(frame)
    for _, name in ipairs(qScopeUI.stockWindows) do
        addStock(frame, name, { title = qScopeUI.layoutTitles[name] })
    end
    return true
end

-- The demo (scripts/run --demo) starts the simulated runtime and asks for a connection as
-- soon as the application is up.
if QSCOPE_DEMO_CONNECT or (os and os.getenv and os.getenv("QSCOPE_DEMO_CONNECT")) then
    qScopeUI.Demo = {}
    function qScopeUI.Demo.up(self) qScopeUI.actions.connect() end
    local handlers = EVENTS.APPLICATION_FULLY_UP
    if handlers then
        handlers[#handlers + 1] = qScopeUI.Demo.up
        handlers[#handlers + 1] = qScopeUI.Demo
    end
end

-- The demo also names a start-up script folder of its own, with the simulated game's
-- tables (its eye offsets, ui/halvern.lua); its startup.lua runs after this one.
if QSCOPE_DEMO_SCRIPTS then
    local ok, message = pcall(dofile, QSCOPE_DEMO_SCRIPTS .. "/startup.lua")
    if not ok then
        print("demo: " .. tostring(message))
    end
end
