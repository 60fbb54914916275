#pragma once
// TalkingDataInterface: the shell's analytics facade (static; it drives the analytics SDK of
// platform/sdk/analytics_sdk.h). OnStart starts the SDK once, on Android and iOS with the setting
// IsEnabledTalkingdata; until then every other call does nothing. Events carry the pending
// properties (PushList / PushObject / PushObjectList, first writer of a name wins) and the pairs of
// their flat list (name, value, name, value, ...); the super property "channel" goes with every event.
//
// AppsFlyerInterface: an inert facade; SendEvent sends nothing.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"

class TalkingDataInterface {
public:
    using Texts = std::vector<std::string>;  // a list of texts, or a flat list of pairs

    static inline bool Initialized = false;
    static inline nlohmann::ordered_json keyValues = nlohmann::ordered_json::object();

    static void OnStart();
    static void OnEnd() {}
    static void OnRegister(const std::string& register_type, int64_t timeStamp);
    static void OnLogin(const std::string& accountID, int64_t timeStamp);
    static void OnLogout();
    static void SetLevel(int32_t level);
    static void OnRecharge(const std::string& orderID, const std::string& currencyType, int32_t currencyAmount,
                           int32_t itemID, int32_t itemCount);
    static void OnPurchase(const std::string& eventID, int32_t itemID, int32_t itemCount, int32_t amount_after);
    static void OnTaskTrack(const std::string& taskID, bool start);
    static void OnStageTrack(const std::string& stageID, bool start);
    static void OnGuideTrack(const std::string& groupID, bool start);
    static void PushList(const std::string& key, const Texts& value);
    static void PushObject(const std::string& key, const Texts& list);
    static void PushObjectList(const std::string& key, const std::vector<Texts>& value);
    static void OnEvent(const std::string& eventID, const Texts& list);
    static void SetProperties(const Texts& list);
    static void SetPropertiesOnce(const Texts& list);
    static void SetPropertiesList(const std::string& listName, const Texts& list);
    static void SetPropertiesDic(const std::string& DicName, const Texts& Dic);
    static void SetPropertiesDics(const std::string& DicName, const std::vector<Texts>& Dics);

    // A boot step: the event "startup" with "status", the extra pairs, then "build" (ECGlobal::Build).
    static void Startup(const std::string& status, const Texts& extra = {});

    // Back to the state before OnStart (tests).
    static void Reset();
};

class AppsFlyerInterface : public engine::Behaviour {
public:
    static void SendEvent(const std::string& eventID, const TalkingDataInterface::Texts& list) {}
    std::string_view TypeName() const override { return "AppsFlyerInterface"; }
};
