/*
 * Describes the label components to two separate consumers: the engine's type registry, by named
 * data members, and Lua, by a binding class for QZUILanguage alone. The two lists are independent,
 * so a field added to one does not appear in the other.
 */
#include "localization/ui/localization_ui_module.h"

#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/ui/graphic.h"
#include "localization/ui/qz_ui_language.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"

void RegisterLocalizationUiComponents() {
    engine::TypeRegistry::Register<QZUILanguage>("QZUILanguage")
        .Field("isNeed", &QZUILanguage::isNeed)
        .Field("zh_cnKey", &QZUILanguage::zh_cnKey)
        .Field("zh_cnFontSize", &QZUILanguage::zh_cnFontSize)
        .Field("isAdjust", &QZUILanguage::isAdjust)
        .Field("lbl", &QZUILanguage::lbl)
        .Field("mesh", &QZUILanguage::mesh);
    engine::TypeRegistry::Register<QZUISetFont>("QZUISetFont")
        .Field("isNeed", &QZUISetFont::isNeed)
        .Field("lbl", &QZUISetFont::lbl)
        .Field("mesh", &QZUISetFont::mesh)
        .Field("renderer", &QZUISetFont::renderer);
}

// Each Field yields a getter and a setter, such as get_isNeed and set_isNeed; lbl and mesh get no
// Lua accessors here.
lua::bind::BindingClass BindQZUILanguage() {
    using Q = QZUILanguage;
    return lua::bind::ClassBuilder<Q>("QZUILanguage", "Behaviour")
        .Field<&Q::isNeed>("isNeed")
        .Field<&Q::zh_cnKey>("zh_cnKey")
        .Field<&Q::zh_cnFontSize>("zh_cnFontSize")
        .Field<&Q::isAdjust>("isAdjust")
        .Method<[](Q& q) { q.OnLocalization(); }>("OnLocalization")
        .Build();
}
