/*
 * Turns the pointer position into a query for the installed provider, sorts the hits it returns by
 * distance and appends them to the caller's list. One provider serves every raycaster, and twoD()
 * tells it which kind is asking. With no provider, or when the provider returns false, the list is
 * left untouched.
 */
#include "engine/events/physics_raycaster.h"

#include <algorithm>

#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"

namespace engine {
namespace {
PhysicsRaycastProvider& Provider() {
    static PhysicsRaycastProvider p;
    return p;
}
}  // namespace

void PhysicsRaycaster::SetProvider(PhysicsRaycastProvider provider) { Provider() = std::move(provider); }

void PhysicsRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) {
    if (!Provider()) return;
    PhysicsRaycastQuery q{gameObject(), data.position, eventMask, maxRayIntersections, twoD()};
    hits_.clear();
    float depth = 0;
    if (!Provider()(q, hits_, &depth)) return;
    depth_ = depth;
    // Being stable, the sort keeps the provider's order for hits at equal distance.
    std::stable_sort(hits_.begin(), hits_.end(),
                     [](const PhysicsRaycastHit& a, const PhysicsRaycastHit& b) { return a.distance < b.distance; });
    int index = 0;
    for (const auto& h : hits_) {
        if (!IsAlive(h.gameObject)) continue;
        // Dead objects were skipped above without using up the limit: with a limit of 2, hits
        // dead, A, B, C give A and B. Zero or less means no limit.
        if (maxRayIntersections > 0 && index >= maxRayIntersections) break;
        RaycastResult r;
        r.gameObject = h.gameObject;
        r.module = this;
        r.distance = h.distance;
        r.index = index++;
        r.worldPosition = h.point;
        r.worldNormal = h.normal;
        r.screenPosition = data.position;
        out.push_back(r);
    }
}

void RegisterPhysicsRaycasters() {
    TypeRegistry::Register<PhysicsRaycaster, BaseRaycaster>("PhysicsRaycaster")
        .Field("eventMask", &PhysicsRaycaster::eventMask)
        .Field("maxRayIntersections", &PhysicsRaycaster::maxRayIntersections);
    TypeRegistry::Register<Physics2DRaycaster, PhysicsRaycaster>("Physics2DRaycaster");
}

}  // namespace engine
