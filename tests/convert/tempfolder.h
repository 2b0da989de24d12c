#pragma once

// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempFolderTest : public ::testing::Test
{
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        // A parameterised test's name holds a '/': one folder, not a folder inside another.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = std::filesystem::temp_directory_path() / ("telvane-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};
