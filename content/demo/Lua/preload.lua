-- Preloading: the shell requires this module once and calls the function it returns once per frame
-- until it returns true; then it calls StartGame.
require "main"

local steps = {
    function() print("preload: types ready", Vector3 ~= nil, Rect ~= nil) end,
    function() Game.config = { tickLogEvery = 30 } end,
    function() print("preload: done") end,
}
local step = 0

return function()
    step = step + 1
    local f = steps[step]
    if f then f() end
    return step >= #steps
end
