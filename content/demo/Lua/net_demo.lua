-- The TCP part of the demo: connects to the demo game server (ecshell gameserver), logs in, has a
-- frame echoed, then disconnects. Frames: protocol 1000 login (body: name) -> 1001 "OK <session> <name>";
-- any other protocol id is echoed back unchanged.
--
--   local NetDemo = require("net_demo")
--   NetDemo.Start(host, port, function(ok, detail) ... end)   -- once
--   NetDemo.Tick()                                            -- every frame; false once finished
local NetDemo = {}

local LOGIN_REQUEST, LOGIN_REPLY, ECHO = 1000, 1001, 513
local CONNECT_OK, CONNECT_FAIL, LOST, ERROR, RECEIVED, CLOSED = 4, 5, 6, 7, 8, 9
local ECHO_TEXT = "hello 你好 \0 bytes"
local MAX_FRAMES = 600

NetDemo.state = "idle"

local function finish(ok, detail)
  NetDemo.state = ok and "done" or "failed"
  NetDemo.detail = detail
  print("net_demo: " .. (ok and "finished: " or "failed: ") .. detail)
  if NetDemo.onDone then NetDemo.onDone(ok, detail) end
end

local function onNetwork(kind, id, proto, body)
  if id ~= NetDemo.id or NetDemo.state == "done" or NetDemo.state == "failed" then return end
  if kind == CONNECT_OK then
    print("net_demo: connected, id " .. id)
    NetDemo.state = "login"
    NetDemo.SendMessage(LOGIN_REQUEST, "demo")
  elseif kind == RECEIVED and proto == LOGIN_REPLY then
    if string.sub(body, 1, 3) ~= "OK " then return finish(false, "login refused: " .. body) end
    NetDemo.session = tonumber(string.match(body, "^OK (%d+)"))
    print("net_demo: logged in, session " .. tostring(NetDemo.session))
    NetDemo.state = "echo"
    NetDemo.SendMessage(ECHO, ECHO_TEXT)
  elseif kind == RECEIVED and proto == ECHO then
    if body ~= ECHO_TEXT then return finish(false, "echo differs") end
    print("net_demo: echo of " .. #body .. " bytes came back")
    NetDemo.state = "closing"
    NetworkEventMgr.Disconnect(id)
  elseif kind == CLOSED then
    finish(true, "session " .. tostring(NetDemo.session))
  elseif kind == CONNECT_FAIL then
    finish(false, "cannot connect")
  elseif kind == LOST or kind == ERROR then
    finish(false, kind == LOST and "connection lost" or "connection error")
  end
end

function NetDemo.SendMessage(proto, body)
  NetworkEventMgr.SendMessage(NetDemo.id, proto, body)
end

function NetDemo.Start(host, port, onDone)
  NetDemo.onDone = onDone
  NetDemo.frames = 0
  NetDemo.state = "connecting"
  NetDemo.id = NetworkEventMgr.StartConnect(host, port, onNetwork)
  print("net_demo: connecting to " .. host .. ":" .. port)
  return NetDemo.id
end

function NetDemo.Tick()
  if NetDemo.state == "idle" or NetDemo.state == "done" or NetDemo.state == "failed" then return false end
  NetDemo.frames = NetDemo.frames + 1
  if NetDemo.frames > MAX_FRAMES then
    NetworkEventMgr.Disconnect(NetDemo.id)
    finish(false, "no answer within " .. MAX_FRAMES .. " frames")
    return false
  end
  return true
end

return NetDemo
