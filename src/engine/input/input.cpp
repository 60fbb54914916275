#include "engine/input/input.h"

namespace engine {
namespace {
std::vector<Touch> g_touches;
}
const char* TouchPhaseName(TouchPhase) { return ""; }
std::optional<TouchPhase> ParseTouchPhase(std::string_view) { return std::nullopt; }
std::optional<KeyCode> ParseKeyCode(std::string_view) { return std::nullopt; }
const char* KeyCodeName(KeyCode) { return ""; }
int Input::touchCount() { return 0; }
Touch Input::GetTouch(int) { return {}; }
const std::vector<Touch>& Input::touches() { return g_touches; }
bool Input::touchSupported() { return true; }
bool Input::multiTouchEnabled() { return true; }
void Input::SetMultiTouchEnabled(bool) {}
bool Input::GetMouseButton(int) { return false; }
bool Input::GetMouseButtonDown(int) { return false; }
bool Input::GetMouseButtonUp(int) { return false; }
glm::vec2 Input::mousePosition() { return {}; }
bool Input::GetKey(KeyCode) { return false; }
bool Input::GetKeyDown(KeyCode) { return false; }
bool Input::GetKeyUp(KeyCode) { return false; }
bool Input::GetKey(std::string_view) { return false; }
bool Input::GetKeyDown(std::string_view) { return false; }
bool Input::GetKeyUp(std::string_view) { return false; }
bool Input::anyKey() { return false; }
bool Input::anyKeyDown() { return false; }
float Input::GetAxis(std::string_view) { return 0; }
float Input::GetAxisRaw(std::string_view) { return 0; }
void Input::InjectTouch(int, TouchPhase, glm::vec2) {}
void Input::InjectMouseButton(int, bool, glm::vec2) {}
void Input::InjectMousePosition(glm::vec2) {}
void Input::InjectKey(KeyCode, bool) {}
bool Input::InjectKey(std::string_view, bool) { return false; }
void Input::SetAxis(std::string_view, float) {}
void Input::BeginFrame(int) {}
bool Input::LoadScript(const std::string&, std::string*) { return true; }
bool Input::LoadScriptText(const std::string&, const std::string&, std::string*) { return true; }
int Input::pendingScriptEvents() { return 0; }
void Input::Reset() {}
}  // namespace engine
