-- The demo's second screen, reached by the "组件演示" button of the first: the template
-- Prefabs/DemoShowcase with four of the shell's visual components, driven from here:
--   a flip-book (SpriteAnimation on an image, eight frames of Sprites/spinner_<n>),
--   a radar chart (RadarChart, five draggable corners over a full-size grid),
--   a typewriter line (TextTypewriter, a callback when it is typed out),
--   a paged list (PageScrollView over a horizontal ScrollRect, pages from Prefabs/DemoPage).
-- `ecshell demo` drags the list one page on (content/demo/input.txt).
local Showcase = {}

local Story = "勇者踏上旅途，星光照亮前路。The hero sets out; starlight lights the way."
local Pages = {
    { "第 1 页  Page 1", { 0.33, 0.40, 0.58, 1 } },
    { "第 2 页  Page 2", { 0.30, 0.55, 0.45, 1 } },
    { "第 3 页  Page 3", { 0.62, 0.40, 0.34, 1 } },
    { "第 4 页  Page 4", { 0.50, 0.38, 0.62, 1 } },
}

local Msg = {}

function Msg.onClick(self, name)
    if name == "BackButton" then self.Close() end
end

local function Find(path)
    return Showcase.panel.transform:Find(path).gameObject
end

local function ShowPage(index)
    Showcase.pageLabel.text = string.format("%d / %d", index, #Pages)
end

function Showcase.Open(onClose)
    Showcase.onClose = onClose
    if Showcase.panel then
        Showcase.panel:SetActive(true)
        return
    end
    Showcase.panel = Object.Instantiate(Resources.Load("Prefabs/DemoShowcase"))

    -- Flip-book: the action of the template, looped.
    Find("FlipCard/Spinner"):GetComponent("SpriteAnimation"):PlayAction("spin", true)

    -- Radar chart: the grid at full size, the values over it.
    Find("RadarCard/Grid"):GetComponent("RadarChart"):InitRadar()
    local radar = Find("RadarCard/Radar"):GetComponent("RadarChart")
    radar:ChangeVertsTemplete(0.9, 0.55, 0.8, 0.4, 0.7)
    radar:InitRadar()

    -- Typewriter: the line typed out, then a callback.
    local typewriter = Find("StoryCard/Line"):GetComponent("TextTypewriter")
    typewriter:PlayWithCallback(Story, function()
        Showcase.typed = true
        print("showcase_demo: the typewriter line is typed out")
    end, "0.3")

    -- Paged list: one page per item, the page shown below it.
    local content = Find("PagesCard/Pages/Viewport/Content"):GetComponent("RectTransform")
    local pageTemplate = Resources.Load("Prefabs/DemoPage")
    local width = 920
    for i, page in ipairs(Pages) do
        local item = Object.Instantiate(pageTemplate)
        item.name = "Page" .. i
        item.transform:SetParent_2(content, false)
        item:GetComponent("RectTransform").anchoredPosition = Vector2.New((i - 1) * width, 0)
        item.transform:Find("Label").gameObject:GetComponent("Text").text = page[1]
        local c = page[2]
        item.transform:Find("Card").gameObject:GetComponent("Image").color = Color.Color(c[1], c[2], c[3], c[4])
    end
    content.sizeDelta = Vector2.New(width * #Pages, 0)
    Showcase.pageLabel = Find("PagesCard/PageLabel"):GetComponent("Text")
    local pager = Find("PagesCard/Pages"):GetComponent("PageScrollView")
    pager:InitCallback_Btn(function(count) print("showcase_demo: the paged list has " .. count .. " pages") end)
    pager:InitCallback_Index(function(index)
        Showcase.page = index
        ShowPage(index)
        print("showcase_demo: page " .. index)
    end)
    pager:InintPageView()
    ShowPage(1)

    local handler = Showcase.panel:GetComponent("GUIMsgHandler")
    handler:Touch()
    handler:SetMsgTable(Msg, Showcase)
    print("showcase_demo: flip-book, radar chart, typewriter and paged list ready")
end

function Showcase.Close()
    Showcase.panel:SetActive(false)
    if Showcase.onClose then Showcase.onClose() end
end

return Showcase
