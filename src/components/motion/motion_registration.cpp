/*
 * Connects the motion behaviours to the engine in two steps: one function gives the type registry
 * the names and fields that scene data may use, another adds the frame systems of the three
 * flat-list movers. The codec at the top lets the field system handle a shared ChainDirection by
 * passing its two references on to the weak-reference codec. ChainNode's directions field relies
 * on that, so the specialisation has to stay ahead of the registration code.
 */
#include "components/motion/motion_components.h"
#include "components/motion/motion_module.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/loop/player.h"

// A ChainDirection in scene data: {"dir": {"$ref": ...}, "real": {"$ref": ...}}.
template <>
struct engine::FieldCodec<std::shared_ptr<components::ChainDirection>> {
    using Ref = FieldCodec<std::weak_ptr<engine::GameObject>>;
    static constexpr bool isReference = true;
    // Null loads as an empty pointer and counts as success. Any other non-object warns, returns
    // false and leaves out untouched. A missing key only leaves that reference empty.
    static bool Load(const Json& j, std::shared_ptr<components::ChainDirection>& out, LoadContext& ctx) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        if (!j.is_object()) {
            ctx.Warn("expected {\"dir\": reference, \"real\": reference}");
            return false;
        }
        auto d = std::make_shared<components::ChainDirection>();
        bool ok = true;
        // Load comes before "&& ok" so that it runs even after a failure: if dir fails, real is
        // still loaded and ok stays false.
        if (auto it = j.find("dir"); it != j.end()) ok = Ref::Load(*it, d->dir, ctx) && ok;
        if (auto it = j.find("real"); it != j.end()) ok = Ref::Load(*it, d->real, ctx) && ok;
        // Handed over even when a reference failed, so a false result can come with a partly
        // filled direction.
        out = std::move(d);
        return ok;
    }
    // An empty pointer is written as null, so it loads back as empty and not as a direction with
    // two empty references.
    static void Write(const std::shared_ptr<components::ChainDirection>& v, Json& j, WriteContext& ctx) {
        if (!v) {
            j = nullptr;
            return;
        }
        j = Json::object();
        Ref::Write(v->dir, j["dir"], ctx);
        Ref::Write(v->real, j["real"], ctx);
    }
    // Changes the pointed-to object in place, which every holder of the pointer sees. A clone must
    // therefore own its directions before this runs, which is why ChainNode copies them.
    static void Remap(std::shared_ptr<components::ChainDirection>& v, const CloneMap& map) {
        if (!v) return;
        Ref::Remap(v->dir, map);
        Ref::Remap(v->real, map);
    }
};

namespace components {

void InstallMotionSystems(engine::Player& player) {
    player.AddSystem(engine::FramePhase::Update, &CommonCricularMotion::UpdateAll, "motion paths");
    player.AddSystem(engine::FramePhase::LateUpdate, &CommonFollowObject::LateUpdateAll, "motion followers");
    player.AddSystem(engine::FramePhase::LateUpdate, &CommonLookAtObject::LateUpdateAll, "motion look-at");
}

// The strings are the names scene data uses: changing one breaks existing scenes, while the C++
// member behind it can be renamed freely.
void RegisterMotionComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<Common3DUIScale>("Common3DUIScale")
        .Field("targetCamera", &Common3DUIScale::targetCamera)
        .Field("updateScale", &Common3DUIScale::updateScale)
        .Field("unitDistance", &Common3DUIScale::unitDistance)
        .Field("unitScale", &Common3DUIScale::unitScale)
        .Field("minScale", &Common3DUIScale::minScale);
    TypeRegistry::Register<CommonCricularMotion>("CommonCricularMotion")
        .Field("lookAtTarget", &CommonCricularMotion::lookAtTarget)
        .Field("centerPos", &CommonCricularMotion::centerPos)
        .Field("radiusX", &CommonCricularMotion::radiusX)
        .Field("radiusY", &CommonCricularMotion::radiusY)
        .Field("ellipseAliquots", &CommonCricularMotion::ellipseAliquots)
        .Field("moveSpeed", &CommonCricularMotion::moveSpeed);
    TypeRegistry::Register<CommonFollowObject>("CommonFollowObject")
        .Field("followAtTarget", &CommonFollowObject::followAtTarget);
    TypeRegistry::Register<CommonLookAtObject>("CommonLookAtObject")
        .Field("lookAtTarget", &CommonLookAtObject::lookAtTarget);
    TypeRegistry::Register<CommonShakeEffect>("CommonShakeEffect")
        .Field("shakeDir", &CommonShakeEffect::shakeDir)
        .Field("shakeTime", &CommonShakeEffect::shakeTime);
    TypeRegistry::Register<CommonWalk>("CommonWalk")
        .Field("speed", &CommonWalk::speed)
        .Field("sensitivityX", &CommonWalk::sensitivityX);
    // BornTime is not registered, so scene data cannot preset it.
    TypeRegistry::Register<AutoDestroy>("AutoDestroy").Field("LifeTime", &AutoDestroy::LifeTime);
    TypeRegistry::Register<PlayHideAnim>("PlayHideAnim")
        .Field("mHideObj", &PlayHideAnim::mHideObj)
        .Field("mIsPlaying", &PlayHideAnim::mIsPlaying)
        .Field("mIsLoop", &PlayHideAnim::mIsLoop)
        .Field("mSeconds", &PlayHideAnim::mSeconds)
        .Field("mMaxFrame", &PlayHideAnim::mMaxFrame);
    TypeRegistry::Register<ChainNode>("ChainNode")
        .Field("level", &ChainNode::level)
        .Field("isEventNode", &ChainNode::isEventNode)
        .Field("nodes", &ChainNode::nodes)
        .Field("directions", &ChainNode::directions)
        .Field("indicator", &ChainNode::indicator);
    TypeRegistry::Register<CommonBangsAdjust>("CommonBangsAdjust").Field("location", &CommonBangsAdjust::location);
    // Has no fields because the panel's members are private run-time state; scene data only
    // attaches the type.
    TypeRegistry::Register<UIPlayPanel>("UIPlayPanel");
}

}  // namespace components
