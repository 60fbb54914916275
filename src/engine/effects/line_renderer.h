#pragma once
// LineRenderer: a polyline drawn as a strip of quads facing the camera.
//
// Positions are in world space (useWorldSpace, the default) or in the object's local space. The
// width goes from startWidth to endWidth and the colour from startColor to endColor along the
// line's length (both times widthMultiplier for the width); loop closes the line from the last
// point back to the first. With numCornerVertices 0 the joints are mitred (a mitre is at most
// four half-widths long); with n > 0 each joint is rounded by a fan of n triangles on its outer
// side. numCapVertices n > 0 puts a half-disc of n triangles on both ends of an open line. The
// texture's u runs from 0 to 1 along the line, v from 0 to 1 across it.
//
// Fields, as in scenes and templates (component "LineRenderer"): positions ([[x,y,z],...]),
// startWidth, endWidth, widthMultiplier, startColor, endColor ([r,g,b,a]), loop, useWorldSpace,
// numCornerVertices, numCapVertices (0..90), sortingLayerName, sortingOrder.
// Points that are not finite, and consecutive points at the same place, are skipped when drawing.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/effects/geometry.h"
#include "engine/render/renderer.h"

namespace engine {

// Drawn with its shared material, else the built-in "Sprites/Default" (vertex colours, alpha blended).
class LineRenderer : public Renderer {
public:
    static constexpr int kMaxRoundVertices = 90;
    static constexpr int kMaxPositions = 1 << 20;

    std::vector<glm::vec3> positions;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    float widthMultiplier = 1.0f;
    glm::vec4 startColor{1.0f};
    glm::vec4 endColor{1.0f};
    bool loop = false;
    bool useWorldSpace = true;
    int numCornerVertices = 0;
    int numCapVertices = 0;

    int positionCount() const { return int(positions.size()); }
    // Grows with copies of the last point (or the origin), shrinks from the end; negative is 0, more
    // than kMaxPositions is refused (logged, nothing changed).
    void SetPositionCount(int count);
    glm::vec3 GetPosition(int index) const;  // the origin outside the range
    // False (nothing changed) outside the range.
    bool SetPosition(int index, const glm::vec3& position);
    void SetPositions(std::vector<glm::vec3> points);
    // The positions in world space.
    std::vector<glm::vec3> WorldPositions() const;

    // The triangles in world space for a camera looking along viewForward.
    void BuildGeometry(const glm::vec3& viewForward, DrawGeometry& out) const;

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;
    static const Material& DefaultMaterial();

private:
    DrawGeometry scratch_;
};

// The same triangles from a plain list of world-space points (LineRenderer::BuildGeometry).
struct LineStyle {
    float startWidth = 1, endWidth = 1;
    glm::vec4 startColor{1.0f}, endColor{1.0f};
    bool loop = false;
    int cornerVertices = 0, capVertices = 0;
};
void BuildLineGeometry(const std::vector<glm::vec3>& points, const LineStyle& style, const glm::vec3& viewForward,
                       DrawGeometry& out);

}  // namespace engine
