// Each test runs in a fresh temporary working folder, where the library
// creates and saves its hives, and leaves every root unloaded behind it.
#pragma once

#include "qor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qortest {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

class HiveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Handles made here are closed at the end of the test unless closed first.
    QorHKEY Create(QorHKEY parent, const char* subKey, uint32_t access = QOR_KEY_ALL_ACCESS);
    QorHKEY Open(QorHKEY parent, const char* subKey, uint32_t access = QOR_KEY_ALL_ACCESS);
    void Close(QorHKEY key);

    // The current-user hive in the working folder.
    std::string Hive() const { return ReadFile(folder_ / "zatcu.ini"); }
    void WriteHive(const std::string& bytes) const { WriteFile(folder_ / "zatcu.ini", bytes); }

    static int32_t SetString(QorHKEY key, const char* name, const char* data);
    static int32_t SetNumber(QorHKEY key, const char* name, uint32_t number);
    static std::optional<std::string> QueryString(QorHKEY key, const char* name);
    static std::optional<uint32_t> QueryNumber(QorHKEY key, const char* name);

    std::filesystem::path folder_;

private:
    std::filesystem::path previous_;
    std::vector<QorHKEY> open_;
};

}  // namespace qortest
