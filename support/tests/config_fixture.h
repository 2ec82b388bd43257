// Test fixture: the test's temporary directory, a fake process environment
// (only the variables a test sets), and a clean start of the lazily started
// configuration state before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/config.h"
#include "support/diag.h"
#include "support/process.h"
#include "support/revision.h"
#include "testing/tempdir.h"

namespace config_test {

class EnvTest : public ::testing::Test {
protected:
    qrltesting::TempDir tmp{"qrl_config"};
    std::string dir = tmp.path();
    std::map<std::string, std::string> env;

    void SetUp() override {
        support::process::services().getenv = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        // A minimal installation: the main environ.cfg, whose ENV list names
        // only its own directory.
        write("home/config/environ.cfg", "[var]\n[path]\nENV = " + path("home/config") + "\n");
        env["QRLHOME"] = path("home");
        support::config_reset_for_tests();
        support::select_revision(support::Revision::passlink33);
        support::set_quiet(1);
    }

    void TearDown() override {
        support::config_reset_for_tests();
        support::process::reset();
        support::select_revision(support::Revision::passlink33);
        support::set_quiet(0);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path p(path(name));
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }

    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void mkdir(const std::string& name) const { std::filesystem::create_directories(path(name)); }
};

}  // namespace config_test
