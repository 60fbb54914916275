#pragma once
// The one place that registers every engine module's component types with the type registry
// (engine/core/type_registry.h). Each module offers an explicit Register<Module>Components()
// function (never a static initializer); add a call to yours in register_all.cpp. Programs and test
// harnesses call RegisterEngineTypes() once before loading scenes; calling it again is harmless.
namespace engine {

class Player;

void RegisterEngineTypes();
// Adds the engine modules' frame systems (tweens, animation) to a player; once per player.
void AttachEngineSystems(Player& player);

}  // namespace engine
