#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.hpp"
#include "app/game_setup.hpp"
#include "platform/persistent_store.hpp"

namespace cc {

// The real game plugged into the application, headless, on a fresh data folder; the
// application's hooks are put back afterwards so that other tests in the process keep theirs.
template <class Base = ::testing::Test>
class GameAppTest : public Base {
protected:
    void SetUp() override {
        savedHooks_ = Application::Hooks();
        InstallGame();
        dataDir_ = MakeTemporaryDataDir().value();
    }
    void TearDown() override {
        Application::Hooks() = savedHooks_;
        std::filesystem::remove_all(dataDir_);
    }
    BootConfig HeadlessConfig() const {
        BootConfig config = BootConfig::Defaults();
        config.headless = true;
        config.dataDir = dataDir_;
        return config;
    }
    GameHooks savedHooks_;
    std::filesystem::path dataDir_;
};

}  // namespace cc
