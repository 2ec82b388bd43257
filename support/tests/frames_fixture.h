// Test fixture for the frames: a temporary directory as the work zone and
// the temporary directory (QRLZONE, QRLTMPDIR) of a fake process environment
// (only the variables a test sets), the frames and the configuration reset
// before and after each test, warnings silenced.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/config.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/process.h"
#include "testing/tempdir.h"

namespace support_test {

// An axis file: a translation by 10 in x and its inverse.
inline const char* const kTranslate10 =
    "  1\n"
    "  1.0  0.0  0.0  10.0\n"
    "  0.0  1.0  0.0  0.0\n"
    "  0.0  0.0  1.0  0.0\n"
    "  0.0  0.0  0.0  1.0\n"
    "  1.0  0.0  0.0  -10.0\n"
    "  0.0  1.0  0.0  0.0\n"
    "  0.0  0.0  1.0  0.0\n"
    "  0.0  0.0  0.0  1.0\n";

class FramesTest : public ::testing::Test {
protected:
    qrltesting::TempDir tmp{"frames_test"};
    std::string dir = tmp.path();
    std::map<std::string, std::string> env;

    void SetUp() override {
        env["QRLZONE"] = dir;
        env["QRLTMPDIR"] = dir;
        support::process::services().getenv = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        support::config_reset_for_tests();
        support::frames_reset_for_tests();
        old_quiet = support::set_quiet(1);
    }
    void TearDown() override {
        support::set_quiet(old_quiet);
        support::process::reset();
        support::config_reset_for_tests();
        support::frames_reset_for_tests();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    int old_quiet = 0;
};

}  // namespace support_test
