-- The demo's screen: a panel from the template Prefabs/DemoPanel with a button, a list filled from
-- Prefabs/DemoListItem and localized labels, wired to the message table below through its
-- GUIMsgHandler; its button "ShowcaseButton" opens the second screen (showcase_demo.lua).
-- `ecshell demo` drives both with the touches of content/demo/input.txt.
local UiDemo = { clicks = 0, untilFrame = 240 }

-- The demo's translations of its source texts (the labels' keys).
local Texts = { ["演示面板"] = "ecshell demo", ["开始"] = "Start", ["列表项"] = "Item", ["点击"] = "Clicks",
                ["组件演示"] = "Components" }

function OnLocalization(key) return Texts[key] or key end

local Msg = {}

function Msg.onClick(self, name)
    if name == "ShowcaseButton" then
        print("ui_demo: opening the components screen")
        self.panel:SetActive(false)
        require("showcase_demo").Open(function() self.panel:SetActive(true) end)
        return
    end
    self.clicks = self.clicks + 1
    self.status.text = string.format("%s: %d", OnLocalization("点击"), self.clicks)
    print("ui_demo: click " .. name .. ", " .. self.clicks .. " so far")
end

function Msg.onLongPress(self, name, started)
    print("ui_demo: long press " .. name .. " " .. (started and "started" or "ended"))
end

function Msg.onDragStartObj(self, item, position, delta)
    print(string.format("ui_demo: drag starts on %s at (%.0f, %.0f)", item.name, position.x, position.y))
end

function Msg.onDragEnd(self, name, target)
    print(string.format("ui_demo: drag on %s ends, the list is scrolled by %.0f", name,
        self.content.anchoredPosition.y))
end

function UiDemo.Start()
    if EventSystem.current == nil then
        GameObject.GameObject("EventSystem"):AddComponent("EventSystem")
    end
    local panel = Object.Instantiate(Resources.Load("Prefabs/DemoPanel"))
    UiDemo.panel = panel
    UiDemo.status = panel.transform:Find("Status").gameObject:GetComponent("Text")
    UiDemo.content = panel.transform:Find("List/Content").gameObject:GetComponent("RectTransform")
    local itemTemplate = Resources.Load("Prefabs/DemoListItem")
    for i = 1, 10 do
        local item = Object.Instantiate(itemTemplate)
        item.name = "Item" .. i
        item.transform:SetParent_2(UiDemo.content, false)
        item:GetComponent("RectTransform").anchoredPosition = Vector2.New(0, -10 - (i - 1) * 130)
        item.transform:Find("Label").gameObject:GetComponent("Text").text = OnLocalization("列表项") .. " " .. i
    end
    local handler = panel:GetComponent("GUIMsgHandler")
    handler:Touch()  -- connects the items added above
    handler:SetMsgTable(Msg, UiDemo)
    print("ui_demo: panel ready with " .. UiDemo.content.transform.childCount .. " list items")
end

return UiDemo
