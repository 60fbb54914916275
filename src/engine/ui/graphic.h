#pragma once
// Canvases and graphics: Canvas, CanvasScaler, Graphic, MaskableGraphic, Image, RawImage, Text,
// Mask, RectMask2D, the vertex helper and mesh effects.
//
// A root overlay canvas (and a camera-mode canvas without a camera) covers the screen: its rect is
// the screen size divided by the scale factor, scaled back up, so world coordinates under it are
// screen pixels (origin bottom left). A camera-mode canvas with a worldCamera covers that camera's
// pixel rect on the plane planeDistance in front of it, turned with the camera and scaled so that
// the camera's view of it matches the screen. A world-space canvas keeps its own placement.
// Raycasts under camera-mode and world-space canvases go through the event camera (the world
// corners projected to the screen). Canvas::ForceUpdateCanvases() (run before every frame's raycasts and by scripts)
// applies the scalers and the layout (engine/ui/layout.h).
//
// Geometry: Graphic::GetMesh() gives the graphic's vertices in its rect's local space (the renderer
// draws them); OnPopulateMesh fills a VertexHelper and every enabled BaseMeshEffect on the object
// then gets ModifyMesh. Text puts four vertices per visible character, in text order (bottom left,
// top left, top right, bottom right), from engine/text/text_layout.h.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/text/text_layout.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Graphic;
class Camera;
class Player;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
public:
    int renderMode = 0;
    int sortingOrder = 0;
    bool overrideSorting = false;
    float planeDistance = 100;
    float referencePixelsPerUnit = 100;
    bool pixelPerfect = false;
    std::string sortingLayerName = "Default";
    // Camera mode: the camera the canvas is placed in front of; world space: the camera for hits
    // (none: Camera.main).
    Camera* worldCamera = nullptr;
    // The camera that sees the canvas's pointer events; null for overlay canvases (and camera-mode
    // canvases without a camera, which behave as overlays).
    Camera* eventCamera();

    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float f);
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The sorting order the canvas draws with (its own when root or overriding, else its parent's).
    int effectiveSortingOrder();
    RectTransform* rectTransform() const;

    static void ForceUpdateCanvases();
    static const std::vector<Canvas*>& All();
    // Grows when graphics, masks or canvases are enabled or disabled (raycast caches compare it).
    static uint64_t structureVersion();
    static void BumpStructure();
    static void SetLayoutDirty();

    void OnEnable() override;
    void OnDisable() override;

private:
    float scaleFactor_ = 1;
};

class CanvasScaler : public UIBehaviour {
public:
    enum ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum MatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
    int uiScaleMode = ConstantPixelSize;
    float scaleFactor = 1;
    glm::vec2 referenceResolution{800, 600};
    int screenMatchMode = MatchWidthOrHeight;
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;
    float defaultSpriteDPI = 96;
    float fallbackScreenDPI = 96;
    // The scale for a screen size.
    float ScaleFor(glm::vec2 screen, float dpi) const;
    void Handle();
};

struct UIVertex {
    glm::vec3 position{0.0f};
    glm::vec4 color{1.0f};
    glm::vec2 uv0{0.0f};
};

class VertexHelper {
public:
    int currentVertCount() const { return int(verts_.size()); }
    int currentIndexCount() const { return int(indices_.size()); }
    void AddVert(glm::vec3 position, glm::vec4 color, glm::vec2 uv);
    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddTriangle(int a, int b, int c);
    // Four vertices (bottom left, top left, top right, bottom right) and two triangles.
    void AddUIVertexQuad(const UIVertex quad[4]);
    UIVertex PopulateUIVertex(int i) const;  // a default vertex out of range
    void SetUIVertex(const UIVertex& v, int i);  // ignored out of range
    void Clear() {
        verts_.clear();
        indices_.clear();
    }
    const std::vector<UIVertex>& vertices() const { return verts_; }
    const std::vector<int>& indices() const { return indices_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

class BaseMeshEffect : public UIBehaviour {
public:
    virtual void ModifyMesh(VertexHelper& vh) = 0;
    Graphic* graphic() const;
    void OnEnable() override;
    void OnDisable() override;
};

class Graphic : public UIBehaviour {
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;
    // The graphic's own material (scene field "material": a material asset); null draws with the
    // default UI material ("UI/Default", labels "UI/Default Font"). The renderer uses its shader and
    // properties, with "_MainTex" from the graphic's texture when it has one.
    std::shared_ptr<Material> material;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    // The rect in local space; empty (and an error logged once, naming the object) when its size is
    // negative or its placement is not a number.
    RectF LocalRect() const;
    // Hierarchy draw order inside the canvas (set by the raycaster's walk); -1 when not drawn.
    int depth() const { return depth_; }
    // The colour multiplied by transitions (Selectable tint, Toggle fade). Cross-fades move it to the
    // target linearly over the duration (on the unscaled clock when ignoreTimeScale), advanced once
    // a frame by StepFades; a duration of 0 or less (or NaN) sets it at once, a new fade replaces the
    // running one, and disabling the graphic ends a fade at its target.
    glm::vec4 tint{1.0f};
    void CrossFadeColor(glm::vec4 target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    bool fading() const;
    static void StepFades();
    static int AttachFades(Player& player);  // StepFades in every frame's LateUpdate
    // The alpha of the canvas groups above the graphic: the renderer multiplies the mesh's colours by it.
    float groupAlpha() const;
    ~Graphic() override;

    void SetColor(glm::vec4 c);
    void SetVerticesDirty() { verticesDirty_ = true; }
    void SetLayoutDirty();
    void SetAllDirty() {
        SetVerticesDirty();
        SetLayoutDirty();
    }
    bool verticesDirty() const { return verticesDirty_; }
    // Whether a screen point (already inside the rect) hits: the engine checks rect and masks first.
    virtual bool Raycast(glm::vec2 screenPoint) const { return true; }
    // The current mesh (rebuilt when dirty).
    const VertexHelper& GetMesh();
    virtual void OnPopulateMesh(VertexHelper& vh);
    // Preferred size for layout (-1: none).
    virtual float preferredWidth() { return -1; }
    virtual float preferredHeight() { return -1; }
    virtual void SetNativeSize() {}

    void OnEnable() override;
    void OnDisable() override;

    void internal_SetDepth(int d) { depth_ = d; }

protected:
    void Quad(VertexHelper& vh, float x0, float y0, float x1, float y1, glm::vec2 uv0, glm::vec2 uv1) const;
    void StartFade(glm::vec4 to, float duration, bool ignoreTimeScale);
    bool verticesDirty_ = true;
    uint64_t meshVersion_ = 0;

private:
    VertexHelper mesh_;
    int depth_ = -1;
    mutable int badRectLogged_ = 0;  // the problem last logged: 1 negative size, 2 not a number
};

class MaskableGraphic : public Graphic {
public:
    bool maskable = true;
};

// Sprites are named; the resolver (set by the resource layer) finds them. A name nobody resolves is
// logged with the object's name and the image draws without a sprite.
using SpriteResolver = std::function<std::shared_ptr<Sprite>(const std::string& name)>;
using TextureResolver = std::function<std::shared_ptr<Texture2D>(const std::string& name)>;

// Sliced and tiled images are the sprite's nine patches (engine/ui/image_geometry.h): the borders
// (pixels over the sprite's pixels per unit and the canvas's reference pixels per unit) keep their
// size, shrunk together when the rect is smaller. Sliced: edges and middle stretch. Tiled: the
// corners stay, the edges repeat along their length and the middle both ways, at the sprite's
// inner size. Without fillCenter the middle is left out.
class Image : public MaskableGraphic {
public:
    enum Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    std::string spriteName;  // scene field "sprite"
    int type = Simple;
    int fillMethod = Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool fillCenter = true;
    bool preserveAspect = false;
    float alphaHitTestMinimumThreshold = 0;

    const std::shared_ptr<Sprite>& sprite();
    void SetSprite(std::shared_ptr<Sprite> s);
    void SetSpriteByName(const std::string& name);
    // A sprite shown instead (sprite-swap transitions).
    std::shared_ptr<Sprite> overrideSprite;
    void SetFillAmount(float v);
    void SetNativeSize() override;
    float preferredWidth() override;
    float preferredHeight() override;
    void OnPopulateMesh(VertexHelper& vh) override;
    void Awake() override;

    static void SetSpriteResolver(SpriteResolver r);
    static std::shared_ptr<Sprite> ResolveSprite(const std::string& name);

private:
    void SlicedOrTiled(VertexHelper& vh, const Sprite& s, const RectF& r, glm::vec2 uv0, glm::vec2 uv1) const;
    std::shared_ptr<Sprite> sprite_;
    bool resolved_ = false;
};

class RawImage : public MaskableGraphic {
public:
    std::string textureName;  // scene field "texture"
    glm::vec4 uvRect{0, 0, 1, 1};  // x, y, width, height
    std::shared_ptr<Texture> texture;  // a Texture2D or a RenderTexture
    void SetNativeSize() override;
    void OnPopulateMesh(VertexHelper& vh) override;
    void Awake() override;
    static void SetTextureResolver(TextureResolver r);
};

class Text : public MaskableGraphic {
public:
    std::string text;
    std::string fontName = "Arial";  // scene field "font"
    int fontSize = 14;
    int fontStyle = 0;  // text::FontStyle
    float lineSpacing = 1;
    bool supportRichText = true;
    int alignment = 0;  // text::TextAnchor
    bool alignByGeometry = false;
    int horizontalOverflow = 0;  // 0 Wrap, 1 Overflow
    int verticalOverflow = 0;    // 0 Truncate, 1 Overflow
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    Text() { color = {0.196f, 0.196f, 0.196f, 1.0f}; }
    void SetText(std::string t);
    void SetFontSize(int size);
    std::shared_ptr<text::Font> font();
    void SetFont(std::shared_ptr<text::Font> f);
    text::TextSettings Settings(float width, float height);
    // The layout in the current rect (cached until text, settings or size change).
    const text::TextLayoutResult& Layout();
    float preferredWidth() override;
    float preferredHeight() override;
    void OnPopulateMesh(VertexHelper& vh) override;
    void Awake() override;

private:
    std::shared_ptr<text::Font> font_;
    std::string fontFor_;
    text::TextLayoutResult layout_;
    std::string layoutKey_;
};

// Hides children outside its graphic's rect, for drawing and for hits.
class Mask : public UIBehaviour {
public:
    bool showMaskGraphic = true;
    Graphic* graphic() const;
    void OnEnable() override;
    void OnDisable() override;
};

class RectMask2D : public UIBehaviour {
public:
    glm::vec4 padding{0.0f};  // left, bottom, right, top
    void OnEnable() override;
    void OnDisable() override;
};

// Alpha, interactivity and hit blocking for an object and its children. The groups that count for an
// object are the enabled ones on it and on its parents, up to and including the first that ignores
// its parent groups: alpha multiplies theirs, interactable and blocksRaycasts need all of them on.
// Selectables under a non-interactable group are not interactable; graphics under a group that does
// not block raycasts are not hit.
class CanvasGroup : public Behaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static float AlphaAt(const GameObject* go);
    static bool InteractableAt(const GameObject* go);
    static bool BlocksRaycastsAt(const GameObject* go);
    static int enabledCount();  // raycasts skip the walk when no group is enabled
    void OnEnable() override;
    void OnDisable() override;
};

// 3D text in the world: the same layout, in the object's local units: a font pixel is
// characterSize / 10 units. anchor (a text::TextAnchor) places the text block on the object's
// origin (UpperLeft: the block's top-left corner there); alignment (0 left, 1 center, 2 right)
// places each line inside the block. PopulateMesh gives four vertices per visible character in text
// order (bottom left, top left, top right, bottom right) at z = offsetZ, coloured by the label's
// colour and its rich-text colours, uv 0..1 over each glyph's bitmap. The renderer draws it from the
// glyph atlas, as a transparent object (engine/render/renderer.h).
class TextMesh : public Behaviour {
public:
    std::string text;
    std::string fontName = "Arial";
    int fontSize = 0;  // 0: 13 pixels
    int fontStyle = 0;
    float characterSize = 1;
    float lineSpacing = 1;
    int anchor = 0;
    int alignment = 0;  // 0 left, 1 center, 2 right
    float offsetZ = 0;
    float tabSize = 4;
    bool richText = true;
    glm::vec4 color{1.0f};
    // The layout (kept until the text or a setting changes).
    const text::TextLayoutResult& Layout();
    void PopulateMesh(VertexHelper& vh);
    // The block's rectangle in local units (what PopulateMesh's characters lie in).
    RectF LocalBounds();

private:
    text::TextLayoutResult layout_;
    std::string layoutKey_;
    const text::Font* layoutFont_ = nullptr;
};

// The axis-aligned bounds (x, y) of a rect transform's world corners, each first mapped by `map`
// (world -> a 2D space); false when `map` refuses a corner.
template <class Map>
bool MappedCornerBounds(const RectTransform* rect, Map&& map, RectF* out) {
    glm::vec3 c[4];
    rect->GetWorldCorners(c);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& w : c) {
        glm::vec2 p;
        if (!map(w, &p)) return false;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    *out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Screen points and rectangles (screen-space canvases: world coordinates are screen pixels).
class RectTransformUtility {
public:
    static bool RectangleContainsScreenPoint(const RectTransform* rect, glm::vec2 screenPoint);
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, glm::vec2 screenPoint, glm::vec2* local);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, glm::vec2 screenPoint, glm::vec3* world);
    static glm::vec2 WorldToScreenPoint(glm::vec3 world) { return {world.x, world.y}; }
    static RectF ScreenRect(const RectTransform* rect);  // axis-aligned bounds of the world corners
};

// Registers every UI type (called from RegisterEngineTypes).
void RegisterUiComponents();
// The UI animation types of TweenAnimation (RegisterUiComponents calls it).
void RegisterUiTweens();

}  // namespace engine
