/*
 * Checks the storage components inside a running engine world: singletons created on demand,
 * messages coming in from the platform, file writes finished by a worker, and fields filled from
 * scene data. Components get their Start and Update only when a test calls Frame, so work that
 * depends on them needs at least one frame. The world and the singleton slots are process-wide and
 * are reset together around each test, since the slots point at objects the world owns.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/messages.h"
#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "storage/io/common_user_data.h"
#include "storage/io/ec_thread_manager.h"
#include "storage/native/storage_registration.h"
#include "storage/native/system_and_vimbra.h"
#include "storage/sqlcipher/database_manger.h"
#include "storage/sqlcipher/sql_cipher_connection.h"
#include "temp_dir.h"

namespace {

class StorageBehaviours : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterCoreComponents();
        RegisterStorageComponents();
        engine::World::Clear();
        // Emptying the slots makes the next GetInstance build a new object in the cleared world.
        ForgetSingletons();
    }
    void TearDown() override {
        engine::World::Clear();
        ForgetSingletons();  // World::Clear frees the objects the singleton slots point to
    }
    static void ForgetSingletons() {
        engine::SetSingletonInstance<SystemAndVimbra>(nullptr);
        engine::SetSingletonInstance<DatabaseManger>(nullptr);
        engine::SetSingletonInstance<SqlCipherConnection>(nullptr);
        engine::SetSingletonInstance<ECThreadManager>(nullptr);
    }
    // One engine frame in fixed order: starts come before updates, so a component created since
    // the last frame is started before its first update, and destruction waits until the end.
    static void Frame() {
        engine::World::RunStarts();
        engine::World::RunUpdates();
        engine::World::RunLateUpdates();
        engine::World::ProcessDestroys();
    }
};

TEST_F(StorageBehaviours, SingletonsLiveOnObjectsNamedAfterTheirClass) {
    auto* channel = SystemAndVimbra::GetInstance();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->gameObject()->name(), "SystemAndVimbra");
    // A second call has to return the same component and not create another object.
    EXPECT_EQ(SystemAndVimbra::GetInstance(), channel);
    EXPECT_EQ(DatabaseManger::GetInstance()->gameObject()->name(), "DatabaseManger");
    EXPECT_EQ(SqlCipherConnection::GetInstance()->gameObject()->name(), "SqlCipherConnection");
    EXPECT_EQ(ECThreadManager::GetInstance()->gameObject()->name(), "ECThreadManager");

    // The platform's incoming path reaches the instance's callbacks.
    std::vector<std::string> got;
    channel->RegVimbraCallBackFunc([&](const std::string& m) { got.push_back(m); });
    // Delivered directly on the calling thread, so the callback has already run when the next line
    // checks it.
    SystemAndVimbra::DeliverNativeMessage(R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    EXPECT_EQ(got, std::vector<std::string>{R"({"cmd":"NativeCommand.OnAndroidKeyBack"})"});

    // Start, one frame after creation, logs and initializes the database manager.
    engine::Log::SetMainThread();
    std::vector<std::string> lines;
    // The listener must be in place before the frame, because Start logs its line during
    // RunStarts.
    const int id = engine::Log::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.text); });
    Frame();
    engine::Log::RemoveListener(id);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SystemAndVimbra>>>Start"), lines.end());
}

// What the platform code does: a message posted by name from another thread reaches the callbacks
// on the next delivery, on the main thread.
TEST_F(StorageBehaviours, PlatformMessagesPostedByNameReachTheChannel) {
    engine::Log::SetMainThread();
    std::vector<std::string> got, errors;
    // The singleton has to exist before delivery: the message is addressed to an object name, and
    // GetInstance creates the object carrying that name.
    SystemAndVimbra::GetInstance()->RegVimbraCallBackFunc([&](const std::string& m) { got.push_back(m); });
    const int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        if (m.type == engine::LogType::Error) errors.push_back(m.text);
    });
    std::thread platform([] {
        engine::Messages::Post("SystemAndVimbra", "SystemCallVimbra", R"({"cmd":"NativeCommand.OnAndroidKeyBack"})");
    });
    // Joining first guarantees that the message is queued before Deliver runs, so the count of 1
    // does not depend on thread timing.
    platform.join();
    EXPECT_EQ(engine::Messages::Deliver(), 1);
    engine::Log::RemoveListener(id);
    EXPECT_EQ(got, std::vector<std::string>{R"({"cmd":"NativeCommand.OnAndroidKeyBack"})"});
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(StorageBehaviours, ThreadManagerBooksWritesInItsUpdate) {
    testing_support::TempDir dir;
    auto* m = ECThreadManager::GetInstance();
    m->WriteAsync(std::string_view("one"), (dir / "1.txt").string());
    m->WriteAsync(std::string_view("two"), (dir / "2.txt").string());
    // Frames until both are booked; the worker needs real time for the disk.
    for (int frame = 0; frame < 5000 && !m->pendings.empty(); ++frame) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(m->pendings.empty());
    EXPECT_EQ(testing_support::TempDir::Read(dir / "2.txt"), "two");
}

TEST_F(StorageBehaviours, CommonUserDataFieldsLoadFromSceneData) {
    auto go = engine::GameObject::Create("cell");
    // The component is made from its registered name, which relies on the registration in SetUp;
    // the cast gives null if another type comes back.
    auto* c = dynamic_cast<CommonUserData*>(go->AddComponent("CommonUserData"));
    ASSERT_NE(c, nullptr);
    // The four fields are plain text and numbers, so this context has no objects to resolve and
    // drops warnings.
    struct Ctx : engine::LoadContext {
        engine::GameObject* ResolveObject(std::string_view) override { return nullptr; }
        void Warn(std::string_view) override {}
    } ctx;
    EXPECT_TRUE(engine::TypeRegistry::LoadFields(
        *c, {{"strValue", "gate"}, {"intValue", 4}, {"xIndex", -2}, {"yIndex", 9}}, ctx, false));
    EXPECT_EQ(c->get_strValue(), "gate");
    EXPECT_EQ(c->get_intValue(), 4);
    EXPECT_EQ(c->get_xIndex(), -2);
    EXPECT_EQ(c->get_yIndex(), 9);
}

}  // namespace
