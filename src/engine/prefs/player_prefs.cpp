#include "engine/prefs/player_prefs.h"

namespace engine {
namespace {
std::string g_path;
}
void PlayerPrefs::SetInt(const std::string&, int) {}
int PlayerPrefs::GetInt(const std::string&, int def) { return def; }
void PlayerPrefs::SetFloat(const std::string&, float) {}
float PlayerPrefs::GetFloat(const std::string&, float def) { return def; }
void PlayerPrefs::SetString(const std::string&, const std::string&) {}
std::string PlayerPrefs::GetString(const std::string&, const std::string& def) { return def; }
bool PlayerPrefs::HasKey(const std::string&) { return false; }
void PlayerPrefs::DeleteKey(const std::string&) {}
void PlayerPrefs::DeleteAll() {}
bool PlayerPrefs::Save() { return true; }
bool PlayerPrefs::Load(const std::string&) { return true; }
bool PlayerPrefs::Load() { return true; }
std::string PlayerPrefs::DefaultPath() { return {}; }
const std::string& PlayerPrefs::path() { return g_path; }
}  // namespace engine
