#pragma once
// The engine's bridge to the hosting Android activity's Java code: one string method call on the
// current activity. On the desktop there is no Java (AbsentAndroidBridge); tests use
// FakeAndroidBridge. Main thread only.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform_sdk {

// A failure of the Java side: no activity, no such method, or an exception thrown by Java.
class JavaBridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;
    // Calls `method(argument)` on the current activity; raises JavaBridgeError on any failure.
    virtual void CallActivity(const std::string& method, const std::string& argument) = 0;
};

// Every platform without Java.
class AbsentAndroidBridge : public AndroidBridge {
public:
    void CallActivity(const std::string& method, const std::string& argument) override;
};

// Records calls; optionally fails them with a given message.
class FakeAndroidBridge : public AndroidBridge {
public:
    struct Call {
        std::string method;
        std::string argument;
    };
    void CallActivity(const std::string& method, const std::string& argument) override;

    std::vector<Call> calls;
    std::string failWith;  // non-empty: every call raises JavaBridgeError with this text
};

// The process's bridge (AbsentAndroidBridge until one is set). Setting nullptr restores it.
AndroidBridge& GetAndroidBridge();
void SetAndroidBridge(std::shared_ptr<AndroidBridge> bridge);

}  // namespace platform_sdk
