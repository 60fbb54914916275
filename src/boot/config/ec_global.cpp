/*
 * Fills the configuration record from the game's settings and derives folder paths and server URLs
 * from it. ApplySettings should run once the engine settings are loaded and before a path or URL
 * is asked for. The builders store nothing: each call combines the current fields, the engine's
 * folders and the platform name through BuildPath, so a changed field shows in the next result but
 * not in strings already handed out.
 */
#include "boot/config/ec_global.h"

#include <algorithm>
#include <random>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "native/varnel/varnel.h"
#include "util/hash/md5.h"
#include "util/text/format.h"

const char* ChannelTypeName(ChannelType channel) {
    switch (channel) {
        case ChannelType::Develop: return "Develop";
        case ChannelType::Testing: return "Testing";
        case ChannelType::HongKongMacaoTaiwan: return "HongKongMacaoTaiwan";
        case ChannelType::English: return "English";
        case ChannelType::Mainland: return "Mainland";
    }
    // Reached by a number outside the enumerators, such as one cast from an integer. Leaving out a
    // default case lets the compiler warn when a new enumerator has no name here.
    return "";
}

const char* ResourceModeName(ResourceMode mode) {
    switch (mode) {
        case ResourceMode::Local: return "Local";
        case ResourceMode::Internet: return "Internet";
        case ResourceMode::LocalSimulate: return "LocalSimulate";
    }
    return "";
}

// These names become folder names on disk and on the server, so changing one moves every path
// built from it. They differ from the enumerators in places: IPhonePlayer gives "iOS".
std::string Utility::GetPlatformName() {
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android: return "Android";
        case engine::RuntimePlatform::IPhonePlayer: return "iOS";
        case engine::RuntimePlatform::WindowsPlayer: return "Windows";
        case engine::RuntimePlatform::OSXPlayer: return "OSX";
        case engine::RuntimePlatform::WebGLPlayer: return "WebGL";
        case engine::RuntimePlatform::LinuxPlayer: return "Linux";
        case engine::RuntimePlatform::Editor: return "";
    }
    return "";
}

std::string Utility::MD5(std::string_view bytes) { return util::hash::Md5Hex(bytes); }

namespace {

// The composite format filled with the parts; then every "\" becomes "/", and it ends with "/".
template <class... Parts>
std::string BuildPath(std::string_view format, const Parts&... parts) {
    // The views point into the caller's strings, which live until BuildPath returns; the result is
    // an own copy.
    std::string out = util::text::FormatText(format, std::string_view(parts)...);
    // Replaces backslashes in the inserted parts as well, so a Windows folder C:\data comes out as
    // C:/data.
    std::replace(out.begin(), out.end(), '\\', '/');
    // Adds a slash only if none is there; even an empty result becomes "/".
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

void ReadSetting(const char* field, std::string& value) {
    std::string path = std::string("ecglobal.") + field;
    // A setting that is absent leaves the value as it was, which is how the defaults in the header
    // survive.
    if (engine::Settings::Has(path)) value = engine::Settings::GetString(path, value);
}

// A server base is a folder: the versioned URLs are appended to it.
void ReadServerBase(const char* field, std::string& value) {
    ReadSetting(field, value);
    // Without the slash a base ending in "main" would run into the next part as "mainversion1.0".
    // An empty base is left empty, and a final backslash is accepted because BuildPath turns it
    // into "/".
    if (!value.empty() && value.back() != '/' && value.back() != '\\') {
        value += '/';
        engine::Log::Warning(std::string("ecglobal.") + field + " does not end with \"/\"; one is added");
    }
}

}  // namespace

// The engine's product name and identifier are loaded first, so an ecglobal setting can override
// them. On a repeated call these two start again from the engine's values, while the other fields
// keep what they hold if their setting is absent.
void ECGlobal::ApplySettings() {
    ProductName = engine::Application::productName();
    BundleIdentifier = engine::Application::identifier();
    ReadSetting("ProductName", ProductName);
    ReadSetting("BundleIdentifier", BundleIdentifier);
    ReadServerBase("sourceURL", sourceURL);
    ReadServerBase("m_baseDownloadResourceURL", m_baseDownloadResourceURL);
    ReadSetting("AppleID", AppleID);
    ReadSetting("BuglyAppId", BuglyAppId);
    ReadSetting("IronAppKey", IronAppKey);
    ReadSetting("AdmobAPPID", AdmobAPPID);
    ReadSetting("AFDevKey", AFDevKey);
    ReadSetting("TapTap_ClientID", TapTap_ClientID);
    ReadSetting("TapTap_ClientToken", TapTap_ClientToken);
    ReadSetting("CSJ_AppID", CSJ_AppID);
    ReadSetting("FacebookAppID", FacebookAppID);
}

std::string ECGlobal::SourceURL() {
    // No slash stands between {0} and "version" because the base already ends with one. With the
    // default Version on Android, "version1.0/Android/" is appended to the base.
    return BuildPath("{0}version{1}/{2}/", sourceURL, Version, Utility::GetPlatformName());
}

std::string ECGlobal::BaseDownloadResourceURL() {
    return BuildPath("{0}version{1}/{2}/", m_baseDownloadResourceURL, Version, Utility::GetPlatformName());
}

std::string ECGlobal::AssetBundlesOutputPath() {
    // The ".." stays in the string and is resolved by the file system, so the result lies beside
    // the data folder. There is no version part here, unlike in AssetBundlesUploadPath.
    return BuildPath("{0}/../{1}/{2}/", engine::Application::dataPath(), m_assetBundlesOutputPath,
                     Utility::GetPlatformName());
}

std::string ECGlobal::AssetBundlesUploadPath() {
    return BuildPath("{0}/../{1}/version{2}/{3}/", engine::Application::dataPath(), m_assetBundlesUploadPath,
                     Version, Utility::GetPlatformName());
}

std::string ECGlobal::AssetBundlesLocalPath() {
    return BuildPath("{0}/{1}/", engine::Application::streamingAssetsPath(), Utility::GetPlatformName());
}

std::string ECGlobal::AssetBundlesDownloadPath() {
    // Version is part of the path, so raising it from 1.0 to 1.1 switches to another folder and
    // bundles downloaded for 1.0 are no longer found through it.
    return BuildPath("{0}/{1}/version{2}/{3}/", engine::Application::persistentDataPath(),
                     m_assetBundlesDownloadPath, Version, Utility::GetPlatformName());
}

std::string ECGlobal::UserFilesDownloadPath() {
    // Has neither version nor platform, so user files stay reachable after Version changes.
    return BuildPath("{0}/{1}/", engine::Application::persistentDataPath(), m_userFilesDownloadPath);
}

std::string ECGlobal::LuaPath(ResourceMode) {
    // Climbs two levels: a data path /g/a/b gives /g/a/b/../../Lua/, which is /g/Lua/.
    // DataConfigPath starts from the same folder.
    return BuildPath("{0}/../../{1}/", engine::Application::dataPath(), m_luaPath);
}

std::string ECGlobal::DataConfigPath(ResourceMode) {
    return BuildPath("{0}/../../{1}/", engine::Application::dataPath(), m_dataConfigPath);
}

std::string ECGlobal::CreateRandomUrl(const std::string& url) {
    // One generator for each thread, seeded on first use, so calls on different threads share no
    // state.
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> dist(100000, 999999);
    // The changing number makes each request look new to caches that go by URL. The url must not
    // carry a query already, since "?" is added without looking.
    return url + "?t=" + std::to_string(dist(rng));
}

std::string ECGlobal::AssetBundlesSecret() {
    // The order of the four parts is part of the key, and they are joined without separator or
    // padding: 12 and 3 would give "123". Any change here yields another key, which no longer fits
    // bundles made with this one.
    std::string key = std::to_string(exp_assetbundle_secret1());
    key += std::to_string(exp_assetbundle_secret2());
    key += std::to_string(exp_assetbundle_secret3());
    key += std::to_string(exp_assetbundle_secret4());
    return key;
}
