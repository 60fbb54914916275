/*
 * Connects the sprite components to scene JSON and to Lua. One shared template converts the two
 * named-list types to and from JSON objects, RegisterSpriteAnimComponents gives the type registry
 * the component fields by name, and AddSpriteAnimBindings builds the Lua classes. The two tables
 * do not cover the same types: SpriteSequence and PlayFrameAnim are registered but get no Lua
 * class here, while ItemAction and AtlasSprites have a codec and a Lua class but no registry
 * entry. A new field may therefore need adding in more than one place.
 */
#include "components/sprite_anim/sprite_anim_module.h"

#include <memory>
#include <string>

#include "components/script/stack_value.h"
#include "components/sprite_anim/sprite_components.h"
#include "engine/assets/asset_ref.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"

namespace {

// A named sprite list in scene data: {"<nameKey>": "...", "<listKey>": [sprite, ...]}.
template <class T, std::string T::*Name, components::SpriteList T::*List>
struct NamedListCodec {
    using Text = engine::FieldCodec<std::string>;
    using Sprites = engine::FieldCodec<components::SpriteList>;
    // Null is a valid entry and gives a null pointer; any other value that is not an object warns
    // and fails with out untouched. A missing key keeps the default of a new T, so {} loads as an
    // entry with an empty name and no sprites and still returns true.
    static bool Load(const engine::Json& j, std::shared_ptr<T>& out, engine::LoadContext& ctx, const char* nameKey,
                     const char* listKey) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        if (!j.is_object()) {
            ctx.Warn(std::string("expected {\"") + nameKey + "\": text, \"" + listKey + "\": [sprite, ...]}");
            return false;
        }
        auto item = std::make_shared<T>();
        bool ok = true;
        // The codec call stands to the left of "&& ok", so the list is still loaded after the name
        // has failed, and one failure keeps the result false.
        if (auto it = j.find(nameKey); it != j.end()) ok = Text::Load(*it, (*item).*Name, ctx) && ok;
        if (auto it = j.find(listKey); it != j.end()) ok = Sprites::Load(*it, (*item).*List, ctx) && ok;
        // The item is handed over even when a field failed, so a caller that gets false may hold a
        // partly loaded entry.
        out = std::move(item);
        return ok;
    }
    // Mirrors Load: a null pointer becomes JSON null, while an existing entry gets both keys even
    // when its name or list is empty. That keeps the two cases apart on a round trip.
    static void Write(const std::shared_ptr<T>& v, engine::Json& j, engine::WriteContext& ctx, const char* nameKey,
                      const char* listKey) {
        if (!v) {
            j = nullptr;
            return;
        }
        j = engine::Json::object();
        Text::Write((*v).*Name, j[nameKey], ctx);
        Sprites::Write((*v).*List, j[listKey], ctx);
    }
};

}  // namespace

// The member pointers are fixed at compile time and the JSON keys are passed at run time, so each
// specialization only has to pair them in the same order: name first, then list.
template <>
struct engine::FieldCodec<std::shared_ptr<components::ItemAction>> {
    using C = NamedListCodec<components::ItemAction, &components::ItemAction::name, &components::ItemAction::list>;
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::shared_ptr<components::ItemAction>& out, LoadContext& ctx) {
        return C::Load(j, out, ctx, "name", "list");
    }
    static void Write(const std::shared_ptr<components::ItemAction>& v, Json& j, WriteContext& ctx) {
        C::Write(v, j, ctx, "name", "list");
    }
    // An entry holds a string and sprite assets, so the clone map has nothing to redirect. The
    // separate entries of a clone come from the copy constructor of SpriteAnimation.
    static void Remap(std::shared_ptr<components::ItemAction>&, const CloneMap&) {}
};

template <>
struct engine::FieldCodec<std::shared_ptr<components::AtlasSprites>> {
    using C = NamedListCodec<components::AtlasSprites, &components::AtlasSprites::atlastName,
                             &components::AtlasSprites::sprites>;
    static constexpr bool isReference = false;
    static bool Load(const Json& j, std::shared_ptr<components::AtlasSprites>& out, LoadContext& ctx) {
        // The key must match the one in Write. Load passes over a missing key without a warning,
        // so data stored under another spelling would load with an empty name, and GetSprites
        // would not find it by its name.
        return C::Load(j, out, ctx, "atlastName", "sprites");
    }
    static void Write(const std::shared_ptr<components::AtlasSprites>& v, Json& j, WriteContext& ctx) {
        C::Write(v, j, ctx, "atlastName", "sprites");
    }
    static void Remap(std::shared_ptr<components::AtlasSprites>&, const CloneMap&) {}
};

namespace components {

// The entries of SpriteAnimation::actions and SpriteHolders::sprites use the codec specializations
// above, which must stay declared before their first use. Playback state, such as the current
// frame index, is not registered.
void RegisterSpriteAnimComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<SpriteAnimation>("SpriteAnimation")
        .Field("actions", &SpriteAnimation::actions)
        .Field("interval", &SpriteAnimation::interval)
        .Field("defaultAction", &SpriteAnimation::defaultAction)
        .Field("mIsNativeSize", &SpriteAnimation::mIsNativeSize);
    TypeRegistry::Register<SpriteSequence>("SpriteSequence")
        .Field("speed", &SpriteSequence::speed)
        .Field("sprites", &SpriteSequence::sprites);
    TypeRegistry::Register<SpriteSwitch>("SpriteSwitch")
        .Field("sprites", &SpriteSwitch::sprites)
        .Field("status", &SpriteSwitch::status);
    TypeRegistry::Register<ButtonSpriteSwitch>("ButtonSpriteSwitch")
        .Field("normalSprite", &ButtonSpriteSwitch::normalSprite)
        .Field("disableSprite", &ButtonSpriteSwitch::disableSprite)
        .Field("status", &ButtonSpriteSwitch::status);
    TypeRegistry::Register<SpriteHolders>("SpriteHolders").Field("sprites", &SpriteHolders::sprites);
    TypeRegistry::Register<PlayFrameAnim>("PlayFrameAnim")
        .Field("mMainTexList", &PlayFrameAnim::mMainTexList)
        .Field("mSubTTexList", &PlayFrameAnim::mSubTTexList)
        .Field("mIsPlaying", &PlayFrameAnim::mIsPlaying)
        .Field("mIsLoop", &PlayFrameAnim::mIsLoop)
        .Field("mSeconds", &PlayFrameAnim::mSeconds);
}

namespace {

// Sprite lists cross into Lua as tables at keys 1 to n, copied both ways.
SpriteList ReadSprites(LuaStackValue v) { return ReadObjectList<engine::Sprite>(v); }


}  // namespace

// Scripts can create ItemAction and AtlasSprites themselves through Ctor. The component classes
// name "Behaviour" as their base and offer no constructor here.
void AddSpriteAnimBindings(Lua_Register& b) {
    b.Add(lua::bind::ClassBuilder<ItemAction>("ItemAction", nullptr)
              .Ctor<[] { return std::make_shared<ItemAction>(); }>()
              .Field<&ItemAction::name>("name")
              .Prop<[](ItemAction& a) { return a.list; }, [](ItemAction& a, LuaStackValue v) { a.list = ReadSprites(v); }>(
                  "list")
              .Build());
    b.Add(lua::bind::ClassBuilder<AtlasSprites>("AtlasSprites", nullptr)
              .Ctor<[] { return std::make_shared<AtlasSprites>(); }>()
              .Field<&AtlasSprites::atlastName>("atlastName")
              .Prop<[](AtlasSprites& a) { return a.sprites; },
                    [](AtlasSprites& a, LuaStackValue v) { a.sprites = ReadSprites(v); }>("sprites")
              .Build());
    using A = SpriteAnimation;
    // The getter returns the vector by value, but its elements are shared pointers to the
    // component's own entries. Adding an entry to the returned list therefore changes nothing
    // until the script assigns actions again.
    b.Add(lua::bind::ClassBuilder<A>("SpriteAnimation", "Behaviour")
              .Prop<[](A& a) { return a.actions; }, [](A& a, LuaStackValue v) { a.actions = ReadObjectList<ItemAction>(v); }>(
                  "actions")
              .Field<&A::interval>("interval")
              .Field<&A::defaultAction>("defaultAction")
              .Method<&A::PlayAction>("PlayAction")
              .Method<&A::PlayActionWithDuration>("PlayActionWithDuration")
              .Method<&A::StopAction>("StopAction")
              .Method<&A::SetIsNativeSize>("SetIsNativeSize")
              .Method<&A::ActionExchange>("ActionExchange")
              .Build());
    // The status member is not exposed, so scripts go through SetStatus, which checks the range
    // and updates the picture together with the number.
    b.Add(lua::bind::ClassBuilder<SpriteSwitch>("SpriteSwitch", "Behaviour")
              .Prop<[](SpriteSwitch& s) { return s.sprites; },
                    [](SpriteSwitch& s, LuaStackValue v) { s.sprites = ReadSprites(v); }>("sprites")
              .Method<&SpriteSwitch::SetStatus>("SetStatus")
              .Build());
    // Assigning either sprite only stores it; the picture changes at the next SetStatus.
    b.Add(lua::bind::ClassBuilder<ButtonSpriteSwitch>("ButtonSpriteSwitch", "Behaviour")
              .Field<&ButtonSpriteSwitch::normalSprite>("normalSprite")
              .Field<&ButtonSpriteSwitch::disableSprite>("disableSprite")
              .Method<&ButtonSpriteSwitch::SetStatus>("SetStatus")
              .Build());
    // Here sprites is a list of AtlasSprites entries, not of sprites, hence ReadObjectList instead
    // of ReadSprites. GetSprites gives the plain sprite list of one entry.
    b.Add(lua::bind::ClassBuilder<SpriteHolders>("SpriteHolders", "Behaviour")
              .Prop<[](SpriteHolders& h) { return h.sprites; },
                    [](SpriteHolders& h, LuaStackValue v) { h.sprites = ReadObjectList<AtlasSprites>(v); }>("sprites")
              .Method<&SpriteHolders::GetSprites>("GetSprites")
              .Build());
}

}  // namespace components
