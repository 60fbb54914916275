-- Vector2, Vector3 and Vector4: plain tables { x, y, z, w } with arithmetic metamethods.
-- The shell builds them through _Vector2Ctor_, _Vector3Ctor_ and _Vector4Ctor_.
local sqrt = math.sqrt

local function define(name, fields)
    local V = {}
    V.__index = V
    local n = #fields

    local function new(...)
        local args = { ... }
        local v = {}
        for i = 1, n do v[fields[i]] = args[i] or 0 end
        return setmetatable(v, V)
    end
    V.New = new
    setmetatable(V, { __call = function(_, ...) return new(...) end })

    local function map2(a, b, f)
        local v = {}
        for i = 1, n do local k = fields[i] v[k] = f(a[k], b[k]) end
        return setmetatable(v, V)
    end
    local function scale(a, s)
        local v = {}
        for i = 1, n do local k = fields[i] v[k] = a[k] * s end
        return setmetatable(v, V)
    end

    V.__add = function(a, b) return map2(a, b, function(p, q) return p + q end) end
    V.__sub = function(a, b) return map2(a, b, function(p, q) return p - q end) end
    V.__mul = function(a, b)
        if type(a) == "number" then return scale(b, a) end
        if type(b) == "number" then return scale(a, b) end
        return map2(a, b, function(p, q) return p * q end)
    end
    V.__div = function(a, s) return scale(a, 1 / s) end
    V.__unm = function(a) return scale(a, -1) end
    V.__eq = function(a, b)
        for i = 1, n do local k = fields[i] if a[k] ~= b[k] then return false end end
        return true
    end
    V.__tostring = function(a)
        local parts = {}
        for i = 1, n do parts[i] = tostring(a[fields[i]]) end
        return name .. "(" .. table.concat(parts, ", ") .. ")"
    end

    function V.Dot(a, b)
        local s = 0
        for i = 1, n do local k = fields[i] s = s + a[k] * b[k] end
        return s
    end
    function V:SqrMagnitude() return V.Dot(self, self) end
    function V:Magnitude() return sqrt(V.Dot(self, self)) end
    function V:Normalize()
        local m = self:Magnitude()
        if m > 1e-5 then return scale(self, 1 / m) end
        return new()
    end
    function V:Clone() return scale(self, 1) end
    function V.Distance(a, b) return (a - b):Magnitude() end
    function V.Lerp(a, b, t)
        if t < 0 then t = 0 elseif t > 1 then t = 1 end
        return a + (b - a) * t
    end
    return V
end

Vector2 = define("Vector2", { "x", "y" })
Vector3 = define("Vector3", { "x", "y", "z" })
Vector4 = define("Vector4", { "x", "y", "z", "w" })

Vector2.zero = function() return Vector2.New(0, 0) end
Vector3.zero = function() return Vector3.New(0, 0, 0) end
Vector3.one = function() return Vector3.New(1, 1, 1) end
Vector3.up = function() return Vector3.New(0, 1, 0) end

function Vector3.Cross(a, b)
    return Vector3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end

function _Vector2Ctor_(x, y) return Vector2.New(x, y) end
function _Vector3Ctor_(x, y, z) return Vector3.New(x, y, z) end
function _Vector4Ctor_(x, y, z, w) return Vector4.New(x, y, z, w) end

return Vector3
