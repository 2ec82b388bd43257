/*
 * Checks where temporary directories are made, that they vanish with their contents, and that a
 * failed creation throws. Each test sets TMPDIR through a scoped guard, declared after any outer
 * directory, so the old value is back before that directory is removed.
 */
#include "testing/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using qrltesting::TempDir;

// Sets TMPDIR for the life of the object (unset with nullopt).
struct TmpdirEnv {
    // Empty when TMPDIR was unset, a state the destructor restores by unsetting it again.
    std::optional<std::string> old;
    explicit TmpdirEnv(const std::optional<std::string>& value) {
        if (const char* v = std::getenv("TMPDIR")) old = v;
        if (value)
            ::setenv("TMPDIR", value->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~TmpdirEnv() {
        if (old)
            ::setenv("TMPDIR", old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

TEST(TempDir, MadeUnderTmpdirAndRemovedWithItsTree) {
    TempDir outer("outer");
    // The trailing slash checks that temp_root strips it.
    TmpdirEnv env(outer.path() + "/");
    EXPECT_EQ(qrltesting::temp_root(), outer.path());
    std::string made;
    {
        TempDir t("unit");
        made = t.path();
        EXPECT_EQ(made.rfind(outer.path() + "/unit_", 0), 0u) << made;
        EXPECT_EQ(t.file("a.txt"), made + "/a.txt");
        // A closed, read-only subdirectory with a file goes too.
        fs::create_directory(made + "/sub");
        std::ofstream(made + "/sub/f") << "x";
        ::chmod((made + "/sub").c_str(), 0);
        ::chmod(made.c_str(), 0500);
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(TempDir, WithoutTmpdirUnderTmp) {
    // Unset and empty TMPDIR must both fall back to /tmp.
    for (const std::optional<std::string>& v : {std::optional<std::string>(), std::optional<std::string>("")}) {
        TmpdirEnv env(v);
        TempDir t;
        EXPECT_EQ(t.path().rfind("/tmp/qrl_", 0), 0u) << t.path();
    }
}

TEST(TempDir, FailedMakeThrowsAndYieldsNoPath) {
    TempDir outer;
    // The parent doesn't exist and mkdtemp makes just the last directory, so creation fails.
    TmpdirEnv env(outer.path() + "/missing");
    EXPECT_THROW(TempDir t, std::runtime_error);
    EXPECT_FALSE(fs::exists(outer.path() + "/missing"));
}

}  // namespace
