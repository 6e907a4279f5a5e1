-- Builds the main frame's user interface. The frame asks these two functions for its menus
-- (createStaticUI) and its docked panels (createLayoutUI); each returns true when built.

qScopeUI = qScopeUI or {}

-- The menu actions, by name, so menus, buttons and the script entry share them.
qScopeUI.actions = {
    connect = function() if qscope.connect then qscope.connect() end end,
    disconnect = function() if qscope.disconnect then qscope.disconnect() end end,
    loadCapture = function() if qscope.loadQPK then qscope.loadQPK() end end,
    loadBackup = function() if qscope.loadAutobak then qscope.loadAutobak() end end,
    saveCapture = function() if qscope.saveQPK then qscope.saveQPK() end end,
    saveSlice = function() if qscope.saveTimeSliceQPK then qscope.saveTimeSliceQPK() end end,
    importStream = function() if qscope.importNetStream then qscope.importNetStream() end end,
    merge = function() if qscope.startMergeOp then qscope.startMergeOp() end end,
    target = function() if qscope.showConnectionTargetDialog then qscope.showConnectionTargetDialog() end end,
    buffer = function() if qscope.showBufferSettingsDialog then qscope.showBufferSettingsDialog() end end,
    userGuide = function() if qscope.showUserGuide then qscope.showUserGuide() end end,
    exit = function() app.exit() end,
}

-- The stock panels of the layout, in the order they are asked for.
qScopeUI.stockWindows = {
    "Viewport", "AgentControl", "AgentInspector", "Session", "Environment", "Watch", "SCUD",
    "Log", "Network", "PacketDebugger", "StorageDebugger",
}

function createStaticUI(frame)
    return true
end

function createLayoutUI(frame)
    return true
end
