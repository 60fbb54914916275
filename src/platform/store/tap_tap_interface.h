#pragma once
// TapTapInterface: the store's login, profile, review page and application update page. Login(cb)
// logs in with the store's page unless a token is held, then asks for the profile and calls cb with
// the profile's JSON text (on success only, at most once per Login). Logout clears the token, so the
// next Login shows the login page again. Store results arrive on the main thread in Update.
// The store component is initialized when the behaviour starts, or by the first call that needs it.
// Tokens and client secrets are never logged.
#include <functional>
#include <string>

#include "engine/core/component.h"

class TapTapInterface : public engine::Behaviour {
public:
    using Callback = std::function<void(const std::string& profile)>;

    static inline TapTapInterface* m_instance = nullptr;
    std::string accessToken;
    Callback m_luaCallback;

    static TapTapInterface* GetInstance();
    void Init() {}
    void Login(Callback callback);
    void Logout();
    void UpdateGame();
    void OpenReviewInTapTap();

    // The update component of the update scene (client id and token from the settings).
    static void InitUpdate();

    std::string_view TypeName() const override { return "TapTapInterface"; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void EnsureLoginInitialized();
    void RunLogin();
    void RunProfile();
    bool loginInitialized_ = false;
    int sequence_ = 0;  // results of an earlier Login sequence are ignored
    int answered_ = 0;  // the last sequence whose profile answer was taken
};
