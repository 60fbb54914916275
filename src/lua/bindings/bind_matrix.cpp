// Matrix4x4: the camera and transform matrices as values (row, column as the engine indexes them).
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

namespace lua::bindings {
namespace {

using glm::mat4;

// glm indexes by column first, so the two indices swap: At(m, 0, 3) reads m[3][0], the x
// translation. Both must lie in 0 to 3; glm's own operator[] does not throw, so the check does.
float At(const mat4& m, int row, int column) {
    if (row < 0 || row > 3 || column < 0 || column > 3) throw std::out_of_range("Invalid matrix index!");
    return m[column][row];  // glm stores columns
}

glm::vec4 Column(const mat4& m, int i) {
    if (i < 0 || i > 3) throw std::out_of_range("Invalid column index!");
    return m[i];
}

glm::vec4 Row(const mat4& m, int i) {
    if (i < 0 || i > 3) throw std::out_of_range("Invalid row index!");
    // Gathers component i of the four columns, as no row is stored in one piece.
    return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
}

int Multiply(lua_State* L) {
    const LuaObject* a = LuaStatic::FindObj(L, 1);
    const LuaObject* c = LuaStatic::FindObj(L, 2);
    const mat4* x = a ? a->Get<mat4>() : nullptr;
    const mat4* y = c ? c->Get<mat4>() : nullptr;
    // One message covers a missing object and an object of another type, so multiplying by a
    // vector ends here too; points and directions go through the Multiply methods.
    if (!x || !y) throw std::runtime_error("Matrix4x4 * needs two matrices");
    lua::bind::detail::PushValue(L, (*x) * (*y));
    return 1;
}

template <int R, int C>
float Element(const mat4& m) {
    return m[C][R];
}
template <int R, int C>
void SetElement(mat4& m, float v) {
    m[C][R] = v;
}

template <int R, int C>
void AddElement(lua::bind::ClassBuilder<mat4>& b) {
    // Each R, C pair has its own static string: R = 1, C = 2 gives "m12".
    static const std::string name = "m" + std::to_string(R) + std::to_string(C);
    b.Prop<&Element<R, C>, &SetElement<R, C>>(name);
}

template <int... I>
void AddElements(lua::bind::ClassBuilder<mat4>& b, std::integer_sequence<int, I...>) {
    (AddElement<I / 4, I % 4>(b), ...);
}

}  // namespace

BindingClass BindMatrix4x4() {
    lua::bind::ClassBuilder<mat4> b("Matrix4x4", nullptr);
    AddElements(b, std::make_integer_sequence<int, 16>{});
    b.StaticGet<[] { return mat4(1.0f); }>("identity")
        .StaticGet<[] { return mat4(0.0f); }>("zero")
        .Static<[](const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
            // Applied right to left: scale, rotation, translation. With p = (5, 0, 0), no rotation
            // and s = (2, 2, 2), the point (1, 0, 0) goes to 2 and then to x = 7.
            return glm::translate(mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(mat4(1.0f), s);
        }>("TRS")
        .Method<&At>("get_Item")
        .Method<&Column>("GetColumn")
        .Method<&Row>("GetRow")
        .Method<[](const mat4& m, const glm::vec3& p) {
            // A w of 1 lets the translation count. The division matters for projections; a TRS
            // matrix leaves r.w at 1, so the result equals MultiplyPoint3x4.
            const glm::vec4 r = m * glm::vec4(p, 1.0f);
            return glm::vec3(r) / r.w;
        }>("MultiplyPoint")
        .Method<[](const mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }>("MultiplyPoint3x4")
        .Method<[](const mat4& m, const glm::vec3& v) { return glm::vec3(m * glm::vec4(v, 0.0f)); }>("MultiplyVector")
        .Get<[](const mat4& m) { return glm::inverse(m); }>("inverse")
        .Get<[](const mat4& m) { return glm::transpose(m); }>("transpose")
        .Raw("__mul", &lua::bind::Guarded<&Multiply>);
    return b.Build();
}

}  // namespace lua::bindings
