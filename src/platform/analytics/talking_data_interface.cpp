/*
 * Forwards the game's analytics calls to the analytics SDK, with one static flag, Initialized, as
 * the gate in front of them. OnStart opens the gate; the other public calls return early while it
 * is shut, so they need no check at the call site. Pushed properties gather in the static
 * keyValues until OnEvent merges its own pairs into them, sends the lot and empties it. Login,
 * logout, recharge, purchase and the task, stage and guide events build their own properties, so
 * they neither send nor clear what is pending.
 */
#include "platform/analytics/talking_data_interface.h"

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/log/log.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/crash_reporter.h"
#include "util/text/format.h"
#include "util/text/strings.h"

namespace {

using Json = nlohmann::ordered_json;

// Looked up on each call and never stored, so a service installed later is picked up by the next
// call.
platform_sdk::AnalyticsSdk& Sdk() { return platform_sdk::GetAnalyticsSdk(); }

// The pairs of a flat list as an object: a trailing unpaired element is ignored, a repeated name
// keeps its first value.
Json Pairs(const TalkingDataInterface::Texts& list) {
    // For example {"a","1","b","2","a","3","c"} gives {"a":"1","b":"2"}: the second "a" is
    // skipped, and "c" at index 6 has no partner. Both cases pass without a log line, unlike in
    // OnEvent.
    Json map = Json::object();
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        if (!map.contains(list[i])) map[list[i]] = list[i + 1];
    }
    return map;
}

Json List(const TalkingDataInterface::Texts& list) {
    // Starts as an explicit array because a default Json is null; an empty list must come out as
    // [].
    Json array = Json::array();
    for (const auto& s : list) array.push_back(s);
    return array;
}

// An empty inner list still adds {}, so the array has as many entries as the input has lists.
Json Maps(const std::vector<TalkingDataInterface::Texts>& lists) {
    Json array = Json::array();
    for (const auto& l : lists) array.push_back(Pairs(l));
    return array;
}

// The value is moved only when the name is free; otherwise it is dropped and the earlier one stays
// until OnEvent clears the pending set.
void Pend(const std::string& key, Json value) {
    auto& pending = TalkingDataInterface::keyValues;
    if (!pending.contains(key)) pending[key] = std::move(value);
}

}  // namespace

// Touches only this class's own state; the SDK is not told, so a following OnStart would call its
// Start again.
void TalkingDataInterface::Reset() {
    Initialized = false;
    keyValues = Json::object();
}

void TalkingDataInterface::OnStart() {
    // Guards against a second start only after a successful one. After a refused start the flag is
    // still false, so a later call tests the setting and platform again.
    if (Initialized) return;
    const auto platform = engine::Application::platform();
    if (ECGlobal::IsEnabledTalkingdata &&
        (platform == engine::RuntimePlatform::Android || platform == engine::RuntimePlatform::IPhonePlayer))
        Initialized = true;
    engine::Log::Info("统计SDK初始化=" + std::string(util::text::BoolText(Initialized)));
    if (!Initialized) return;
    Sdk().Start();
    // Set before auto tracking is switched on, so that automatic events also find the channel in
    // place.
    Sdk().SetSuperProperties({{"channel", ChannelTypeName(ECGlobal::mChannelType)}});
    Sdk().EnableAutoTrack();
}

void TalkingDataInterface::OnRegister(const std::string& register_type, int64_t timeStamp) {
    if (!Initialized) return;
    Sdk().CalibrateTime(timeStamp);
    Sdk().UserSetOnce({{"register_type", register_type}, {"register_time", timeStamp}});
}

void TalkingDataInterface::OnLogin(const std::string& accountID, int64_t timeStamp) {
    if (!Initialized) return;
    Sdk().UserSetOnce({{"first_login_time", timeStamp}});
    Sdk().Login(accountID);
    Sdk().Track("login", Json::object());
    if (ECGlobal::IsEnabledBugly) platform_sdk::GetCrashReporter().SetUserId(accountID);
}

void TalkingDataInterface::OnLogout() {
    if (!Initialized) return;
    // The event goes out before the SDK forgets the account, so it still counts for the user who
    // is leaving.
    Sdk().Track("logout", Json::object());
    Sdk().Logout();
}

void TalkingDataInterface::SetLevel(int32_t level) {
    if (!Initialized) return;
    Sdk().UserSet({{"level", level}});
}

void TalkingDataInterface::OnRecharge(const std::string& orderID, const std::string& currencyType,
                                      int32_t currencyAmount, int32_t itemID, int32_t itemCount) {
    if (!Initialized) return;
    Sdk().Track("OnRecharge", {{"orderID", orderID},
                               {"currencyType", currencyType},
                               {"currencyAmount", currencyAmount},
                               {"itemID", itemID},
                               {"itemCount", itemCount}});
}

void TalkingDataInterface::OnPurchase(const std::string& eventID, int32_t itemID, int32_t itemCount,
                                      int32_t amount_after) {
    if (!Initialized) return;
    Sdk().Track("OnPurchase",
                {{"eventID", eventID}, {"itemID", itemID}, {"itemCount", itemCount}, {"amount_after", amount_after}});
}

void TalkingDataInterface::OnTaskTrack(const std::string& taskID, bool start) {
    if (!Initialized) return;
    Sdk().Track("task", {{"task_id", taskID}, {"start", start}});
}

void TalkingDataInterface::OnStageTrack(const std::string& stageID, bool start) {
    if (!Initialized) return;
    Sdk().Track("stage", {{"stageID", stageID}, {"start", start}});
}

void TalkingDataInterface::OnGuideTrack(const std::string& groupID, bool start) {
    if (!Initialized) return;
    Sdk().Track("guide", {{"groupID", groupID}, {"start", start}});
}

void TalkingDataInterface::PushList(const std::string& key, const Texts& value) {
    if (!Initialized) return;
    Pend(key, List(value));
}

void TalkingDataInterface::PushObject(const std::string& key, const Texts& list) {
    // An empty list leaves the name free for a later push, whereas PushList would occupy it with
    // [].
    if (!Initialized || list.empty()) return;
    Pend(key, Pairs(list));
}

void TalkingDataInterface::PushObjectList(const std::string& key, const std::vector<Texts>& value) {
    if (!Initialized || key.empty()) return;
    Pend(key, Maps(value));
}

// With "a" pending and the list {"b","1","a","2","c"}, "b" is added, the second "a" is logged and
// skipped, and the lone "c" is logged and ends the loop. The event is still sent, with the pending
// "a" and the new "b".
void TalkingDataInterface::OnEvent(const std::string& eventID, const Texts& list) {
    if (!Initialized) return;
    for (size_t i = 0; i < list.size(); i += 2) {
        // Must come before the reads of list[i + 1] below, which would run past the end for a lone
        // last name.
        if (i + 1 >= list.size()) {
            engine::Log::Info(util::text::FormatText("事件中key的数量不是双数  eventID={0}  count={1}", eventID,
                                                     static_cast<int64_t>(list.size())));
            break;
        }
        // Catches names pushed earlier as well as names repeated within this list, since both end
        // up in keyValues.
        if (keyValues.contains(list[i])) {
            engine::Log::Info("事件中有重复的key  eventID=" + eventID + "  key=" + list[i]);
            continue;
        }
        keyValues[list[i]] = list[i + 1];
    }
    Sdk().Track(eventID, keyValues);
    // Without this the next event would carry these properties too, and its own values for the
    // same names would lose to them.
    keyValues = Json::object();
}

void TalkingDataInterface::SetProperties(const Texts& list) {
    if (!Initialized) return;
    Sdk().UserSet(Pairs(list));
}

void TalkingDataInterface::SetPropertiesOnce(const Texts& list) {
    if (!Initialized) return;
    Sdk().UserSetOnce(Pairs(list));
}

void TalkingDataInterface::SetPropertiesList(const std::string& listName, const Texts& list) {
    if (!Initialized || listName.empty()) return;
    Sdk().UserSet({{listName, List(list)}});
}

void TalkingDataInterface::SetPropertiesDic(const std::string& DicName, const Texts& Dic) {
    if (!Initialized || DicName.empty()) return;
    Sdk().UserSet({{DicName, Pairs(Dic)}});
}

void TalkingDataInterface::SetPropertiesDics(const std::string& DicName, const std::vector<Texts>& Dics) {
    if (!Initialized || DicName.empty()) return;
    Sdk().UserSet({{DicName, Maps(Dics)}});
}

// Extra must hold whole pairs: with {"x"} the list ends x, build, number, so "x" would take the
// value "build" and the number would be left alone. Since "build" comes last, a pair of that name
// in extra wins. Being a normal event, it also sends and clears the pending properties.
void TalkingDataInterface::Startup(const std::string& status, const Texts& extra) {
    Texts list{"status", status};
    list.insert(list.end(), extra.begin(), extra.end());
    list.push_back("build");
    list.push_back(std::to_string(ECGlobal::Build));
    OnEvent("startup", list);
}
