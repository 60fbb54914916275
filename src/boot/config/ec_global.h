#pragma once
// ECGlobal: the shell's configuration record and the builders of every folder path and resource-server
// URL. ChannelType, ResourceMode and Utility (platform folder name, MD5) live here too.
//
// Build-time defaults are below. The values a deployment chooses (product identity, server bases, SDK
// identifiers) are read from the game folder's settings by ApplySettings(), under "ecglobal.<Field>":
//   ecglobal.ProductName, ecglobal.BundleIdentifier   (default: the engine's application.productName
//                                                       and application.identifier)
//   ecglobal.sourceURL, ecglobal.m_baseDownloadResourceURL   (default "https://res.example.com/mainland/")
//   ecglobal.AppleID, ecglobal.BuglyAppId, ecglobal.IronAppKey, ecglobal.AdmobAPPID, ecglobal.AFDevKey,
//   ecglobal.TapTap_ClientID, ecglobal.TapTap_ClientToken, ecglobal.CSJ_AppID, ecglobal.FacebookAppID
//                                                      (default empty)
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

enum class ChannelType : int32_t { Develop = 0, Testing = 1, HongKongMacaoTaiwan = 2, English = 3, Mainland = 4 };
const char* ChannelTypeName(ChannelType channel);  // "Mainland", ...; "" for other values

enum class ResourceMode : int32_t { Local = 0, Internet = 1, LocalSimulate = 2 };
const char* ResourceModeName(ResourceMode mode);  // "Local", "Internet", "LocalSimulate"

class Utility {
public:
    // The platform folder name: "Android", "iOS", "Windows", "OSX", "WebGL", and "Linux" for a Linux
    // player; empty (no name) in the editor.
    static std::string GetPlatformName();
    // MD5 digest as 32 lowercase hexadecimal characters.
    static std::string MD5(std::string_view bytes);
};

class ECGlobal {
public:
    ECGlobal() = delete;

    static constexpr const char* IMPORT_NAME = "Varnel";

    // Run-time flags and values.
    // The current resource mode, where scripts, tables and bundles come from: the one value the
    // script loader, the bundle loader and the configuration tables read. The boot selects Internet.
    static inline ResourceMode m_LoadResourcesMode = ResourceMode::Internet;
    static inline bool IsDebug = true;
    static inline bool MultiLanguage = true;
    static inline std::string DefaultLanguage = "English";
    static inline float SetFontSizePercent = 1.0f;
    static inline bool IsLogDB = false;
    static inline std::string GAME_URL;
    static inline bool iPhoneX = false;
    static inline int32_t BangsHigh = 0;
    static inline ChannelType mChannelType = ChannelType::Mainland;

    // Build identity.
    static inline std::string ProductName = "ecshell";
    static inline std::string BundleIdentifier = "com.ecshell.game";
    static inline std::string Version = "1.0";
    static inline int32_t Build = 3;

    // Server bases (absolute, ending with "/").
    static inline std::string sourceURL = "https://res.example.com/mainland/";
    static inline std::string m_baseDownloadResourceURL = "https://res.example.com/mainland/";

    // SDK switches and identifiers.
    static inline std::string AppleID;
    static inline bool IsEnabledBugly = true;
    static inline std::string BuglyAppId;
    static inline std::string IronAppKey;
    static inline std::string AdmobAPPID;
    static inline std::string AFDevKey;
    static inline std::string TapTap_ClientID;
    static inline std::string TapTap_ClientToken;
    static inline std::string CSJ_AppID;
    static inline bool IsEnabledTalkingdata = true;
    static inline std::string FacebookAppID;

    // File and folder names.
    static inline std::string UpdateFileName = "update.json";
    static inline std::string VersionFileName = "version.txt";
    static inline std::string VersionMD5File = "version_md5.txt";
    static inline std::string SizeFileName = "size.txt";
    static inline std::string m_assetBundlesOutputPath = "AssetBundles";
    static inline std::string m_assetBundlesUploadPath = "Upload";
    static inline std::string m_assetBundlesDownloadPath = "abdoc";
    static inline std::string m_userFilesDownloadPath = "userdoc";
    static inline std::string m_luaPath = "Lua";
    static inline std::string m_luaAssetBundle = "ab_lua";
    static inline std::string m_dataConfigPath = "DataCfg/__csv";
    static inline std::string m_dataAssetBundle = "ab_data";

    // Reads the deployment values listed at the top from engine::Settings. Values are never logged.
    static void ApplySettings();

    // Paths and URLs: backslashes become "/", and each ends with "/".
    static std::string SourceURL();
    static std::string BaseDownloadResourceURL();
    static std::string AssetBundlesOutputPath();
    static std::string AssetBundlesUploadPath();
    static std::string AssetBundlesLocalPath();
    static std::string AssetBundlesDownloadPath();
    static std::string UserFilesDownloadPath();
    static std::string LuaPath(ResourceMode mode = ResourceMode::Local);         // mode is ignored
    static std::string DataConfigPath(ResourceMode mode = ResourceMode::Local);  // mode is ignored

    // url + "?t=" + a random number in [100000, 1000000).
    static std::string CreateRandomUrl(const std::string& url);

    // The bundle key: the four native key integers in decimal, joined. Assembled at every call; never
    // log or store it.
    static std::string AssetBundlesSecret();
};
