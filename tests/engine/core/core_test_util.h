/*
 * Gives the core tests a hand-driven clock, a shared event log and a fixture that starts each test
 * from an empty world. A test calls Frame or Frames, and behaviours add to Events what it then
 * compares.
 */
#pragma once
// Drives the core's frame phases directly on exact frame times (the loop module has the real Player).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace core_test {

inline double& Clock() {
    static double now = 0;
    return now;
}

inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// The clock moves before Time::BeginFrame reads it, and destroys come last, so an object marked
// for destruction still gets this frame's updates.
inline void Frame(double dt = 1.0 / 60.0) {
    Clock() += dt;
    engine::Time::BeginFrame(Clock());
    engine::World::RunStarts();
    engine::World::RunUpdates();
    engine::Routines::ResumeFrame();
    engine::World::RunLateUpdates();
    engine::Routines::ResumeEndOfFrame();
    engine::World::ProcessDestroys();
}

inline void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) Frame(dt);
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterCoreComponents();
        engine::World::Clear();
        Clock() = 100.0;
        engine::Time::Reset([] { return Clock(); }, Clock());
        // Emptied last, so that nothing noted while the world is cleared reaches the test.
        Events().clear();
    }
    void TearDown() override { engine::World::Clear(); }
};

}  // namespace core_test
