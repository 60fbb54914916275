#pragma once
// ShellModule: the one interface a shell subsystem implements to plug into the game. It adds the
// Lua side to engine::Module (engine/module/module.h: component types, asset kinds, frame systems,
// run start and end). The shell's list of modules, in their order, is app::ShellModules
// (src/app/shell); the entry behaviour drives the hooks below through the active list:
//
//   ProvideGameUtil(t)  GameUtil functions the module supplies: t.Provide("AsyncLoad", fn). Read at
//                       run start; a name that is not one of GameUtil's fails the run, naming the
//                       module and the name.
//   RegisterBindings(b) the module's binding classes: b.Add(BindFoo()) (lua/bind/lua_register.h)
//   OnLuaStart(L)       frame 2 of the entry behaviour's start: every module's OnLuaStart in list
//                       order (GameUtil is registered by the first, the tween functions next...),
//                       then every module's binding classes are registered, in list order
//   OnGameStarted(e)    after StartGame; e is the entry behaviour, for routines that live with the game
//   BeforeTick()        every frame while the game runs, before TickGame (network event delivery)
//   OnLuaClose(L)       after ReleaseGame, before the state closes (reverse list order; L is null
//                       when the state is already gone)
//   OnPlayEnd()         after the quit has released the game
// Every hook is optional. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/module/module.h"
#include "lua/bind/lua_register.h"
#include "native/varnel/varnel.h"

namespace engine {
class Behaviour;
}

// The GameUtil functions one module supplies, by name.
class GameUtilTable {
public:
    struct Entry {
        std::string name;
        lua_CFunction function = nullptr;
    };
    void Provide(std::string name, lua_CFunction function) { entries_.push_back({std::move(name), function}); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

class ShellModule : public engine::Module {
public:
    virtual void ProvideGameUtil(GameUtilTable& table) {}
    virtual void RegisterBindings(Lua_Register& bindings) {}
    virtual void OnLuaStart(lua_State* L) {}
    virtual void OnGameStarted(engine::Behaviour& entry) {}
    virtual void BeforeTick() {}
    virtual void OnLuaClose(lua_State* L) {}
    virtual void OnPlayEnd() {}
};

// The hooks over the shell modules of the active list (engine::ModuleList::Active()), for the entry
// behaviour. Without an active list they do nothing.
namespace shell_modules {

// Every module's OnLuaStart, then all their binding classes (Lua_Register::RegisterCSFuncs).
void StartLua(lua_State* L);
void GameStarted(engine::Behaviour& entry);
void BeforeTick();
void CloseLua(lua_State* L);
void PlayEnd();
// The binding classes of every module, in list order.
Lua_Register Bindings();

}  // namespace shell_modules
