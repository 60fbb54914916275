/*
 * Cuts a rectangle into nine-patch quads, repeating edges and centre as tiles on request.
 * BuildNinePatch fits the borders, derives four cut positions and uvs per axis and chooses a tile
 * size within the piece limit; Axis turns each axis into segments, and their non-empty pairs go to
 * the quad callback.
 */
#include "engine/ui/image_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

struct Segment {
    float p0, p1, t0, t1;  // positions and uvs along one axis
};

float Positive(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

int TileCount(float length, float tile) {
    if (!(length > 0) || !(tile > 0)) return 0;
    // The small slack keeps rounding noise from adding a sliver: length 250 with tile 100 gives 3,
    // while 300.001 still gives 3.
    return std::max(1, int(std::ceil(double(length) / tile - 1e-4)));
}

// The three columns (or rows) of one axis; the middle one cut into tiles when `tile` > 0.
void Axis(const float ps[4], const float ts[4], float tile, std::vector<Segment>& out) {
    out.clear();
    out.push_back({ps[0], ps[1], ts[0], ts[1]});
    const float length = ps[2] - ps[1];
    if (tile > 0) {
        const int n = TileCount(length, tile);
        for (int i = 0; i < n; ++i) {
            const float a = ps[1] + float(i) * tile, b = std::min(ps[1] + float(i + 1) * tile, ps[2]);
            // A cut-off last tile takes the matching share of the uv range: the piece from 200 to
            // 250 with tile 100 gets half.
            out.push_back({a, b, ts[1], ts[1] + (ts[2] - ts[1]) * (b - a) / tile});
        }
    } else {
        out.push_back({ps[1], ps[2], ts[1], ts[2]});
    }
    out.push_back({ps[2], ps[3], ts[2], ts[3]});
}

}  // namespace

void BuildNinePatch(const NinePatch& p, const PatchQuad& quad) {
    const RectF& r = p.rect;
    if (!(r.width > 0) || !(r.height > 0) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
        return;
    glm::vec4 b(Positive(p.border.x), Positive(p.border.y), Positive(p.border.z), Positive(p.border.w));
    for (int axis = 0; axis < 2; ++axis) {
        const float size = axis == 0 ? r.width : r.height;
        const float sum = b[axis] + b[axis + 2];
        // Borders too big for the rect shrink in proportion: 40 and 80 in a width of 60 become 20
        // and 40, leaving no middle. The uv borders stay unscaled, so corners are squeezed, not
        // cropped.
        if (sum > size) {
            b[axis] *= size / sum;
            b[axis + 2] *= size / sum;
        }
    }
    const float xs[4] = {r.x, r.x + b.x, r.x + r.width - b.z, r.x + r.width};
    const float ys[4] = {r.y, r.y + b.y, r.y + r.height - b.w, r.y + r.height};
    const float us[4] = {p.uv0.x, p.uv0.x + p.uvBorder.x, p.uv1.x - p.uvBorder.z, p.uv1.x};
    const float vs[4] = {p.uv0.y, p.uv0.y + p.uvBorder.y, p.uv1.y - p.uvBorder.w, p.uv1.y};

    // Zero tells Axis to keep the middle in one piece.
    float tw = 0, th = 0;
    if (p.tiled) {
        const float iw = xs[2] - xs[1], ih = ys[2] - ys[1];
        tw = Positive(p.tile.x) > 0 ? p.tile.x : iw;
        th = Positive(p.tile.y) > 0 ? p.tile.y : ih;
        // Too many pieces: larger tiles, the same on both axes.
        auto pieces = [&](float x, float y) {
            const double nx = TileCount(iw, x), ny = TileCount(ih, y);
            return 4 + 2 * nx + 2 * ny + (p.fillCenter ? nx * ny : 0);
        };
        const double limit = std::max(16, p.maxQuads);
        if (pieces(tw, th) > limit) {
            // The square root suits the centre, which shrinks with k on both axes. With 10 by 10
            // tiles and a limit of 36, 144 pieces give k = 2, still 49 pieces, and the loop goes
            // on to about 2.66, where 4 by 4 tiles make 36. It ends because one tile per axis
            // needs at most 9, below the minimum limit of 16.
            float k = float(std::sqrt(pieces(tw, th) / limit));
            while (pieces(tw * k, th * k) > limit) k *= 1.1f;
            tw *= k;
            th *= k;
        }
    }
    std::vector<Segment> columns, rows;
    Axis(xs, us, tw, columns);
    Axis(ys, vs, th, rows);
    for (size_t j = 0; j < rows.size(); ++j) {
        const Segment& row = rows[j];
        if (!(row.p1 > row.p0)) continue;
        for (size_t i = 0; i < columns.size(); ++i) {
            const Segment& col = columns[i];
            if (!(col.p1 > col.p0)) continue;
            // Only the first and last segments are borders, so this also holds when the middle is
            // many tiles.
            const bool centre = i > 0 && i + 1 < columns.size() && j > 0 && j + 1 < rows.size();
            if (centre && !p.fillCenter) continue;
            quad(col.p0, row.p0, col.p1, row.p1, {col.t0, row.t0}, {col.t1, row.t1});
        }
    }
}

}  // namespace engine
