// Textures, materials, render textures and renderers driven by real scripts.
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/world.h"
#include "engine/registration/register_all.h"
#include "engine_lua_fixture.h"

namespace {

// Checks from Lua that textures, materials, meshes, renderers and tile maps keep what scripts put
// into them and refuse bad input with a readable error. The scripts store results in globals that
// Eval then reads as text, so the numbers are chosen to print exactly, such as 0.25 or 0.5. Errors
// that the engine only logs do not fail a script; they gather in the fixture's error list, where
// the shader test counts them.
class RenderBindingsTest : public bindtest::EngineLuaTest {};

TEST_F(RenderBindingsTest, TexturesKeepPixelsAndRoundTripThroughPng) {
    // The textures that receive an image start at 1x1, so a later width of 4 can only come from
    // LoadImage taking over the size of the decoded picture.
    ASSERT_EQ(Run(R"(
        local t = Texture2D.Texture2D(4, 2)
        t:SetPixel(1, 0, Color.Color(1, 0, 0, 1))
        t:Apply()
        w, h, fmt = t.width, t.height, t.format
        local png = t:EncodeToPNG()
        sig = png:sub(2, 4)
        local back = Texture2D.Texture2D(1, 1)
        loaded = back:LoadImage(png)
        bw = back.width
        red = back:GetPixel(1, 0).r
        other = back:GetPixel(0, 0).r
        bad = back:LoadImage("not an image")
        rgb = Texture2D.Texture2D_2(2, 2, 3, false)
        rgb:SetPixel(0, 0, Color.Color(0, 1, 0, 0.25))
        rgbAlpha = rgb:GetPixel(0, 0).a
        pixels = #t:GetPixels()
        local jpg = Texture2D.Texture2D(1, 1)
        jpgLoaded = jpg:LoadImage(t:EncodeToJPG(95))
        jpgSize = jpg.width .. "x" .. jpg.height
        local sliced = Sprite.Create_3(t, _RectCtor_(0, 0, 4, 2), _Vector2Ctor_(0.5, 0.5), 100, 0, 0, _Vector4Ctor_(1, 0, 1, 0))
        border = sliced.border
    )"), "");
    // JPEG is lossy, so the size is compared and the pixel values are not.
    EXPECT_EQ(Eval("tostring(jpgLoaded) .. ' ' .. jpgSize"), "true 4x2");
    EXPECT_EQ(Eval("border.x .. ' ' .. border.z"), "1 1");
    EXPECT_EQ(Eval("w"), "4");
    EXPECT_EQ(Eval("h"), "2");
    EXPECT_EQ(Eval("fmt"), "4");  // RGBA32
    // The first byte of a PNG file is not text; the letters follow as bytes 2 to 4.
    EXPECT_EQ(Eval("sig"), "PNG");
    EXPECT_EQ(Eval("loaded"), "true");
    EXPECT_EQ(Eval("bw"), "4");
    // The red pixel was written in row 0 of a texture two rows high, so an encoder or decoder that
    // flips the rows would fail here.
    EXPECT_EQ(Eval("red"), "1");
    EXPECT_EQ(Eval("other"), "0");
    // Undecodable data gives false and raises no Lua error; an error would have stopped the script
    // above.
    EXPECT_EQ(Eval("bad"), "false");
    EXPECT_EQ(Eval("rgbAlpha"), "1");  // RGB24 has no alpha
    EXPECT_EQ(Eval("pixels"), "8");
}

TEST_F(RenderBindingsTest, BadSizesAndFormatsAreRefusedWithClearErrors) {
    EXPECT_TRUE(FailsWith("Texture2D.Texture2D(20000, 20000)", "Texture2D: image of 20000x20000 pixels is too large"));
    EXPECT_TRUE(FailsWith("Texture2D.Texture2D_2(4, 4, 99, false)", "Texture2D: unknown texture format 99"));
    EXPECT_TRUE(FailsWith("RenderTexture.RenderTexture(0, 64, 24)", "RenderTexture: size 0x64 must be positive"));
    EXPECT_TRUE(FailsWith("RenderTexture.RenderTexture(64, 64, 8)", "RenderTexture: depth 8 must be 0, 16 or 24"));
    // Width and depth can change after construction, and each assignment goes through the same
    // checks as the constructor, as the two failures below show.
    ASSERT_EQ(Run("rt = RenderTexture.RenderTexture(64, 32, 0) rt.width = 128 rt.depth = 16"), "");
    EXPECT_EQ(Eval("rt.width .. 'x' .. rt.height .. ' ' .. rt.depth"), "128x32 16");
    // The message names the width 128 set just before: the setter checks the whole resulting size,
    // not the height alone.
    EXPECT_TRUE(FailsWith("rt.height = 0", "RenderTexture: size 128x0 must be positive"));
    EXPECT_TRUE(FailsWith("rt.depth = 8", "RenderTexture: depth 8 must be 0, 16 or 24"));
    // A 4x4 block starting at (1, 1) would reach 5 in both directions, but the texture is 2x2.
    EXPECT_TRUE(FailsWith("Texture2D.Texture2D(2, 2):GetPixels_2(1, 1, 4, 4)", "GetPixels: the block is outside"));
}

TEST_F(RenderBindingsTest, MaterialsFromShadersCopiesAndPropertyBlocks) {
    ASSERT_EQ(Run(R"(
        local shader = Shader.Find("Sprites/Default")
        local m = Material.Material(shader)
        m:SetColor("_SeaColor", Color.Color(0, 0.5, 1, 1))
        m:SetFloat("_RadiusX", 0.25)
        m.renderQueue = 3100
        local copy = Material.Material(m)
        copy:SetFloat("_RadiusX", 0.75)
        radius, copyRadius = m:GetFloat("_RadiusX"), copy:GetFloat("_RadiusX")
        sea = copy:GetColor("_SeaColor").b
        queue = copy.renderQueue
        shaderName = copy.shader.name
        has = m:HasProperty("_RadiusX")
        local other = Material.Material(Shader.Find("Unlit/Color"))
        other.name = "other"
        other:CopyPropertiesFromMaterial(copy)
        taken = other.name .. "," .. other.shader.name .. "," .. other:GetFloat("_RadiusX")
        local b = MaterialPropertyBlock.MaterialPropertyBlock()
        b:SetColor("_Color", Color.Color(1, 0, 0, 1))
        blockRed = b:GetColor("_Color").r
        missing = Shader.Find("No/Such Shader")
        missing2 = Shader.Find("No/Such Shader")
        missingSupported = missing.isSupported
    )"), "");
    EXPECT_EQ(Eval("radius"), "0.25");
    // The copy was changed after it was made and the source still reads 0.25, so the two share no
    // property storage.
    EXPECT_EQ(Eval("copyRadius"), "0.75");
    EXPECT_EQ(Eval("sea"), "1");
    EXPECT_EQ(Eval("queue"), "3100");
    EXPECT_EQ(Eval("shaderName"), "Sprites/Default");
    EXPECT_EQ(Eval("has"), "true");
    // This material started on Unlit/Color, so copying the properties also replaces its shader.
    EXPECT_EQ(Eval("taken"), "other,Sprites/Default,0.75");  // properties taken, name kept
    EXPECT_EQ(Eval("blockRed"), "1");
    // Find gives an object even for an unknown name, so scripts must ask isSupported rather than
    // test for nil.
    EXPECT_EQ(Eval("missingSupported"), "false");
    // One error for the unknown name, however often it is asked for.
    int count = 0;
    // Each comparison adds 0 or 1. The script asked for the name twice, so a message per call
    // would give 2.
    for (const auto& e : errors) count += e.find("No/Such Shader") != std::string::npos;
    EXPECT_EQ(count, 1);
}

TEST_F(RenderBindingsTest, RenderersOfAHierarchyAndRenderHide) {
    ASSERT_EQ(Run(R"(
        local root = GameObject.GameObject("root")
        local a = GameObject.GameObject("a")
        a.transform.parent = root.transform
        a:AddComponent("SpriteRenderer")
        local b = GameObject.GameObject("b")
        b.transform.parent = root.transform
        b:AddComponent("MeshFilter")
        b:AddComponent("MeshRenderer")
        local list = root:GetRenderersInChildren()
        count = #list
        root:RenderHide(true)
        hidden = #root:GetRenderersInChildren()
        root:RenderHide(false)
        local sr = a:GetComponent("SpriteRenderer")
        sr.sortingOrder = 5
        sr.flipX = true
        order, flip = sr.sortingOrder, sr.flipX
        local m = sr.material
        instanceName = m.name
        local mf = b:GetComponent("MeshFilter")
        local mesh = mf.mesh
        mesh.vertices = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}
        mesh.triangles = {0, 1, 2}
        mesh:RecalculateNormals()
        normalZ = mesh.normals[1].z
    )"), "");
    // One SpriteRenderer and one MeshRenderer; the MeshFilter is not a renderer, and the root has
    // none of its own.
    EXPECT_EQ(Eval("count"), "2");
    // While the root is hidden, the plain GetRenderersInChildren call leaves out the renderers
    // below it.
    EXPECT_EQ(Eval("hidden"), "0");
    EXPECT_EQ(Eval("order"), "5");
    EXPECT_EQ(Eval("flip"), "true");
    // Reading material from a renderer gives it an instance of its own, marked by the suffix, so
    // changes to it do not reach the shared default material.
    EXPECT_EQ(Eval("instanceName"), "Sprites-Default (Instance)");
    // The normal is the cross product of the edges (0, 1, 0) and (1, 1, 0), which is (0, 0, -1): a
    // triangle that runs clockwise as seen from negative z faces that way.
    EXPECT_EQ(Eval("normalZ"), "-1");
}

// CombineMeshes from a table of {mesh, subMeshIndex, transform}: transforms move the vertices (not
// with useMatrices false), one submesh per entry unless merged, entries without a mesh skipped.
TEST_F(RenderBindingsTest, CombineMeshesFromScripts) {
    ASSERT_EQ(Run(R"(
        local tri = Mesh.Mesh()
        tri.vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}
        tri.triangles = {0, 1, 2}
        local moved = Matrix4x4.TRS(Vector3(10, 0, 0), Quaternion.identity, Vector3(1, 1, 1))
        local m = Mesh.Mesh()
        m:CombineMeshes({{mesh = tri, transform = moved}, {mesh = tri, subMeshIndex = 0}, {subMeshIndex = 0}}, false)
        count, subs, x1, x4 = m.vertexCount, m.subMeshCount, m.vertices[1].x, m.vertices[4].x
        secondTriangles = table.concat(m:GetTriangles(1), ",")
        m:CombineMeshes({{mesh = tri, transform = moved}, {mesh = tri}})
        mergedSubs, mergedTriangles = m.subMeshCount, #m.triangles
        m:CombineMeshes({{mesh = tri, transform = moved}}, true, false)
        unmovedX = m.vertices[1].x
    )"), "");
    // Two entries of three vertices make 6. Vertex 1 is moved to x = 10, vertex 4 opens the second
    // entry, which has no transform and stays at 0, and the third entry adds neither vertices nor
    // a submesh.
    EXPECT_EQ(Eval("count .. ' ' .. subs .. ' ' .. x1 .. ' ' .. x4"), "6 2 10 0");
    // Submesh numbers start at 0, so this is the second one; its indices 0, 1, 2 are shifted by
    // the 3 vertices placed before them.
    EXPECT_EQ(Eval("secondTriangles"), "3,4,5");
    // Leaving out the second argument merges into one submesh. Six indices also show that
    // combining replaces the mesh's earlier content instead of adding to it.
    EXPECT_EQ(Eval("mergedSubs .. ' ' .. mergedTriangles"), "1 6");
    EXPECT_EQ(Eval("unmovedX"), "0");
    EXPECT_TRUE(FailsWith("Mesh.Mesh():CombineMeshes(5)", "Mesh.CombineMeshes: expected a table of combine instances"));
    // The entry carries a mesh, though an empty one, because an entry without a mesh is skipped.
    // Entries are counted from 1 in the message.
    EXPECT_TRUE(FailsWith("Mesh.Mesh():CombineMeshes({{mesh = Mesh.Mesh(), transform = 5}})",
                          "Mesh.CombineMeshes: the transform of entry 1 is not a Matrix4x4"));
}

}  // namespace

// Per-vertex colours and bounds; a colour list of the wrong length changes nothing.
TEST_F(RenderBindingsTest, MeshColoursAndBounds) {
    ASSERT_EQ(Run(R"(
        m = Mesh.Mesh()
        m.vertices = {Vector3(-1, 0, 0), Vector3(3, 2, 0), Vector3(0, 0, 4)}
        local b = m.bounds
        center, size = b.center, b.size
        m.colors = {Color.red, Color.green, Color.Color(0, 0, 1, 0.5)}
        colors = m.colors
        m.bounds = Bounds.Bounds(Vector3(0, 0, 0), Vector3(10, 10, 10))
        setExtent = m.bounds.extents.x
        m.colors = {}
    )"), "");
    // The vertices span -1 to 3, 0 to 2 and 0 to 4, so the middle is (1, 1, 2) and the size (4, 2,
    // 4), without the script asking for a recalculation.
    EXPECT_EQ(Eval("center.x .. ' ' .. center.y .. ' ' .. center.z"), "1 1 2");
    EXPECT_EQ(Eval("size.x .. ' ' .. size.y .. ' ' .. size.z"), "4 2 4");
    EXPECT_EQ(Eval("#colors .. ' ' .. colors[1].r .. ' ' .. colors[2].g .. ' ' .. colors[3].a"), "3 1 1 0.5");
    // Bounds takes a centre and a full size; extents are half of that, 10 / 2 = 5.
    EXPECT_EQ(Eval("setExtent"), "5");
    // An empty list removes the colours and does not count as a wrong length.
    EXPECT_EQ(Eval("#m.colors"), "0");
    EXPECT_TRUE(FailsWith("m.colors = {Color.red}", "Mesh.colors: "));
    // The list has the right length of three, so the check gets as far as the second entry,
    // counted from 1.
    EXPECT_TRUE(FailsWith("m.colors = {Color.red, 5, Color.red}", "Mesh.colors: colour 2 is not a Color"));
}

// A grid of 2x2 cells with a tile map under it: tiles by cell, nil removes, cells and world points
// convert both ways, the used box follows the tiles.
TEST_F(RenderBindingsTest, TilemapOnAGridFromScripts) {
    // The map is a child of the grid, and its cell size of 2 comes from there. Two tiles are set,
    // one of them without a sprite.
    ASSERT_EQ(Run(R"(
        local gridObject = GameObject.GameObject("grid")
        local grid = gridObject:AddComponent("Grid")
        grid.cellSize = Vector3(2, 2, 0)
        local mapObject = GameObject.GameObject("map")
        mapObject.transform.parent = gridObject.transform
        map = mapObject:AddComponent("Tilemap")
        mapObject:AddComponent("TilemapRenderer")
        local tex = Texture2D.Texture2D(4, 4)
        local sprite = Sprite.Create(tex, _RectCtor_(0, 0, 4, 4), _Vector2Ctor_(0.5, 0.5))
        tile = Tile.Create(sprite)
        map:SetTile(Vector3(1, 2, 0), tile)
        map:SetTile(Vector3(-1, 0, 0), Tile.Tile())
        has, missing = map:HasTile(Vector3(1, 2, 0)), map:HasTile(Vector3(2, 2, 0))
        same = Object.IsEq(map:GetTile(Vector3(1.0001, 2, 0)), tile)
        world = map:CellToWorld(Vector3(1, 2, 0))
        cell = map:WorldToCell(Vector3(3.5, 5.9, 0))
        gridCell = grid:WorldToCell(Vector3(-0.5, 0, 0))
        origin, size, used = map.origin, map.size, map:GetUsedTilesCount()
        map:SetTile(Vector3(-1, 0, 0), nil)
        afterRemove = map:GetUsedTilesCount()
        map:ClearAllTiles()
        cleared = map:GetUsedTilesCount()
        rendererBase = map.gameObject:GetComponent("TilemapRenderer").sortingOrder
    )"), "");
    // The tile is found again at x = 1.0001, so a cell coordinate with a small float error still
    // names its cell.
    EXPECT_EQ(Eval("tostring(has) .. ' ' .. tostring(missing) .. ' ' .. tostring(same)"), "true false true");
    // The world point of a cell is its lower corner, not its centre: (1, 2) * 2 = (2, 4).
    EXPECT_EQ(Eval("world.x .. ' ' .. world.y"), "2 4");
    // 3.5 / 2 = 1.75 and 5.9 / 2 = 2.95 are rounded down to 1 and 2.
    EXPECT_EQ(Eval("cell.x .. ' ' .. cell.y"), "1 2");
    // -0.5 / 2 = -0.25 becomes -1: cells round towards negative infinity, since truncation would
    // make the cells on both sides of zero share one number.
    EXPECT_EQ(Eval("gridCell.x .. ' ' .. gridCell.y"), "-1 0");
    // The tiles at (1, 2) and (-1, 0) give the lowest corner (-1, 0) and, counting both ends, a
    // size of 1 - (-1) + 1 = 3 by 2 - 0 + 1 = 3. The tile without a sprite counts as used.
    EXPECT_EQ(Eval("origin.x .. ' ' .. origin.y .. ' ' .. size.x .. ' ' .. size.y .. ' ' .. used"), "-1 0 3 3 2");
    EXPECT_EQ(Eval("afterRemove .. ' ' .. cleared .. ' ' .. rendererBase"), "1 0 0");
}
