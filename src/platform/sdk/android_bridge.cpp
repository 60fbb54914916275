/*
 * Holds the process's current Android bridge, which starts as one that throws on every call and
 * can be swapped at run time; a null is replaced on setting, so GetAndroidBridge can dereference
 * without a check.
 */
#include "platform/sdk/android_bridge.h"

namespace platform_sdk {
namespace {

std::shared_ptr<AndroidBridge>& Current() {
    static std::shared_ptr<AndroidBridge> bridge = std::make_shared<AbsentAndroidBridge>();
    return bridge;
}

}  // namespace

void AbsentAndroidBridge::CallActivity(const std::string& method, const std::string& /*argument*/) {
    throw JavaBridgeError("JavaBridgeError: no Java runtime on this platform, cannot call currentActivity." + method);
}

void FakeAndroidBridge::CallActivity(const std::string& method, const std::string& argument) {
    // Throws before recording, so a failed call does not appear in calls.
    if (!failWith.empty()) throw JavaBridgeError(failWith);
    calls.push_back({method, argument});
}

AndroidBridge& GetAndroidBridge() { return *Current(); }

void SetAndroidBridge(std::shared_ptr<AndroidBridge> bridge) {
    Current() = bridge ? std::move(bridge) : std::make_shared<AbsentAndroidBridge>();
}

}  // namespace platform_sdk
