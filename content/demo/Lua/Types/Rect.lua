-- Rect: { x, y, width, height }, built by the shell through _RectCtor_.
Rect = {}
Rect.__index = Rect

function Rect.New(x, y, width, height)
    return setmetatable({ x = x or 0, y = y or 0, width = width or 0, height = height or 0 }, Rect)
end
setmetatable(Rect, { __call = function(_, ...) return Rect.New(...) end })

function Rect:xMax() return self.x + self.width end
function Rect:yMax() return self.y + self.height end
function Rect:Contains(p)
    return p.x >= self.x and p.x < self.x + self.width and p.y >= self.y and p.y < self.y + self.height
end
Rect.__eq = function(a, b)
    return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height
end
Rect.__tostring = function(r)
    return string.format("Rect(x:%g, y:%g, width:%g, height:%g)", r.x, r.y, r.width, r.height)
end

function _RectCtor_(x, y, width, height) return Rect.New(x, y, width, height) end

return Rect
