/*
 * Checks how a variable is looked up: in the process environment, then in a table loaded from
 * environ.cfg on first need, with $TMP built apart as QRLTMP plus an eight-digit hexadecimal
 * number. That number comes from workzone.num in the zone directory; when the zone has no usable
 * one, the counter in QRLCONF is raised by one and the result stored in both places. The
 * configuration state is global, so a test that plays several processes calls
 * config_reset_for_tests between them, while the files on disk carry over.
 */
#include "support/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/messages.h"
#include "support/process.h"
#include "support/status.h"
#include "support/tests/config_fixture.h"
#include "support/text.h"

using namespace support;

namespace {

class Config : public config_test::EnvTest {
protected:
    // A zone, a central counter directory and a QRLTMP parent.
    void zone_setup(const std::string& central) {
        // Can be called again within a test, as existing directories are kept. A number already
        // stored in the zone stays, so a test that wants a fresh draw removes the zone first. An
        // empty argument writes no counter file.
        mkdir("zone");
        mkdir("conf");
        mkdir("tmp");
        env["QRLZONE"] = path("zone");
        env["QRLCONF"] = path("conf");
        env["QRLTMP"] = path("tmp");
        if (!central.empty()) write("conf/workzone.num", central);
    }
};

TEST_F(Config, ProcessEnvironmentBeforeTable) {
    write("home/config/environ.cfg",
          "[var]\nA = table\nB = spaced   \nWINDOWS = 0\n[path]\nENV = " + path("home/config") + "\nLIB = /l1 /l2\n");
    env["A"] = "env";
    EXPECT_EQ(get_variable("A"), "env");
    EXPECT_EQ(get_variable("B"), "spaced");
    EXPECT_EQ(get_variable("WINDOWS"), "1");  // built-ins override the file
    EXPECT_EQ(get_variable("PC"), "1");
    EXPECT_EQ(get_variable("C"), std::nullopt);
    EXPECT_EQ(get_path_variable("LIB"), "/l1 /l2");
    // A path variable is sought in the environment under its name plus PATH, so LIBPATH hides the
    // LIB entry of the [path] section.
    env["LIBPATH"] = "/e";
    EXPECT_EQ(get_path_variable("LIB"), "/e");

    std::string origin;
    EXPECT_EQ(variable_origin(origin, "A"), 0);
    EXPECT_EQ(origin, "from environment");
    EXPECT_EQ(variable_origin(origin, "B"), 0);
    EXPECT_EQ(origin, "from '" + path("home/config/environ.cfg") + "' line 3");
    EXPECT_EQ(variable_origin(origin, "PC"), 0);
    EXPECT_EQ(origin, "set by program");
    EXPECT_EQ(path_origin(origin, "LIB"), 0);
    EXPECT_EQ(origin, "from environment 'LIBPATH'");
    EXPECT_EQ(variable_origin(origin, "C"), -1);
    EXPECT_EQ(origin, "");
}

TEST_F(Config, NoBuiltInsWithoutVarSection) {
    write("home/config/environ.cfg", "[path]\nENV = " + path("home/config") + "\n");
    EXPECT_EQ(get_variable("WINDOWS"), std::nullopt);
}

TEST_F(Config, EnvListLoadsOverMainFirstElementWins) {
    mkdir("a");
    mkdir("b");
    // The list is loaded from its end: main sets X, Y and Z, b replaces X and Y, then a replaces
    // X. That order lets the condition in a see Y as b. Blanks round the comma and a closing slash
    // are accepted.
    write("home/config/environ.cfg",
          "[var]\nX = main\nY = main\nZ = main\n[path]\nENV = " + path("a") + " , " + path("b") + "/\n");
    write("b/environ.cfg", "[var]\nX = b\nY = b\n");
    write("a/environ.cfg", "[var]\nX = a\n/if Y == b\nSEEN = yes\n/endif\n");
    EXPECT_EQ(get_variable("X"), "a");
    EXPECT_EQ(get_variable("Y"), "b");
    EXPECT_EQ(get_variable("Z"), "main");
    EXPECT_EQ(get_variable("SEEN"), "yes");  // conditions see the table loaded so far
}

TEST_F(Config, GetvarBlankPadded) {
    env["V"] = "value";
    char buf[8];
    int status = 0;
    pad_out(buf, sizeof buf, "V");
    getvar(buf, status, sizeof buf);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(std::string(buf, sizeof buf), "value   ");
    pad_out(buf, sizeof buf, "NOPE");
    getvar(buf, status, sizeof buf);
    EXPECT_EQ(status, ERR_UNDEF);
    env["LONG"] = "123456789";
    fgetvar("LONG", buf, sizeof buf, status);
    EXPECT_EQ(status, ERR_TOOSMALL);
    // ABCDEFGH is not defined either, yet the status is not ERR_UNDEF: the room for the name is
    // checked before the lookup.
    fgetvar("ABCDEFGH", buf, sizeof buf, status);  // leaves no free character
    EXPECT_EQ(status, ERR_TOOSMALL);
    env["PPATH"] = "/p";
    fgetpath("P", buf, sizeof buf, status);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(std::string(buf, 2), "/p");
}

TEST_F(Config, StartsLazily) {
    // A lookup the process environment answers loads no environ.cfg (without
    // QRLHOME that load would be fatal), and only $TMP draws a number.
    zone_setup("0000001f\n");
    env.erase("QRLHOME");
    env["A"] = "env";
    EXPECT_EQ(get_variable("A"), "env");
    EXPECT_EQ(get_variable("QRLZONE"), path("zone"));
    EXPECT_EQ(read("conf/workzone.num"), "0000001f\n");
    EXPECT_FALSE(std::filesystem::exists(path("zone/workzone.num")));
    EXPECT_TRUE(std::filesystem::is_empty(path("tmp")));
}

TEST_F(Config, TmpDrawsFromCentralCounter) {
    zone_setup("0000001f\n");
    // A TMP in the process environment is ignored, unlike A above; the counter gives 1f + 1 = 20
    // in hexadecimal.
    env["TMP"] = "/never/this";
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000020");
    EXPECT_EQ(read("conf/workzone.num"), "00000020\n");
    EXPECT_EQ(read("zone/workzone.num"), "00000020\n");
    EXPECT_TRUE(std::filesystem::is_directory(path("tmp/00000020")));
    EXPECT_EQ(temporary_directory(), path("tmp") + "/00000020");

    // Known from now on; a removed directory is made again.
    std::filesystem::remove(path("tmp/00000020"));
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000020");
    EXPECT_TRUE(std::filesystem::is_directory(path("tmp/00000020")));

    // A new process of the same zone keeps its number.
    config_reset_for_tests();
    // The reset forgets the number held in memory, so it must come from zone/workzone.num; the
    // unchanged counter shows that nothing was drawn.
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000020");
    EXPECT_EQ(read("conf/workzone.num"), "00000020\n");
}

// The counter is a 32-bit hexadecimal value: ff gives 100, ffffffff wraps to 0, and text that is
// not hexadecimal counts as 0, so the next number is 1. It is written back as eight digits and a
// newline.
TEST_F(Config, CentralCounterContents) {
    struct Case {
        const char* central;
        const char* next;
    } cases[] = {
        {"not hex\n", "00000001"},
        {"ff", "00000100"},
        {"00000000001f\n", "00000020"},  // a longer old line does not survive
        {"ffffffff\n", "00000000"},
    };
    for (const Case& c : cases) {
        config_reset_for_tests();
        std::filesystem::remove_all(path("zone"));
        zone_setup(c.central);
        EXPECT_EQ(get_variable("TMP"), path("tmp") + "/" + c.next) << c.central;
        EXPECT_EQ(read("conf/workzone.num"), std::string(c.next) + "\n");
    }
}

// The zone's text becomes part of a path, so anything but eight hexadecimal digits, such as seven,
// nine or none, counts as no number: 5 + 1 = 6 is drawn and replaces it. zone_setup puts the
// counter back to 5 in each round.
TEST_F(Config, ZoneCounterMustBeEightHexDigits) {
    for (const char* bad : {"../../etc\n", "$HOME\n", "?ENV\n", "0000001\n", "000000201\n", "\n", ""}) {
        config_reset_for_tests();
        zone_setup("00000005\n");
        write("zone/workzone.num", bad);
        EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000006") << bad;
        EXPECT_EQ(read("zone/workzone.num"), "00000006\n");
    }
    config_reset_for_tests();
    std::filesystem::remove_all(path("zone"));
    zone_setup("00000005\n");
    // A CR LF ending is accepted, and the letter case of the digits goes into the directory name
    // as written.
    write("zone/WorkZone.NUM", "0000ABcd\r\n");  // found ignoring case
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/0000ABcd");
    EXPECT_EQ(read("conf/workzone.num"), "00000005\n");
}

TEST_F(Config, ZoneKeepsItsNumberWhateverItsPath) {
    // A zone path beyond 128 characters, and one holding a '$' (written
    // "$$" in QRLZONE), still find their workzone.num instead of drawing a
    // new number on every run.
    struct Case {
        std::string dir;
        std::string value;
    } cases[] = {
        {"zone/" + std::string(130, 'z'), "zone/" + std::string(130, 'z')},
        {"zone/a$b", "zone/a$$b"},
    };
    for (const Case& c : cases) {
        const std::string& zone = c.dir;
        config_reset_for_tests();
        std::filesystem::remove_all(path("zone"));
        zone_setup("00000010\n");
        mkdir(zone);
        env["QRLZONE"] = path(c.value);
        EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000011") << zone;
        config_reset_for_tests();
        // The second run reads 11 back; were the zone's file missed, it would draw 12.
        EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000011") << zone;
        EXPECT_EQ(read("conf/workzone.num"), "00000011\n") << zone;
    }
}

// Expanding QRLTMP asks for TMP while TMP is being built; the lookup ends as undefined instead of
// recursing. The failure is not remembered, so a corrected QRLTMP works without a reset.
TEST_F(Config, TmpDefinedThroughItselfIsUndefined) {
    zone_setup("00000001\n");
    env["QRLTMP"] = "$TMP/sub";
    EXPECT_EQ(get_variable("TMP"), std::nullopt);
    EXPECT_EQ(temporary_directory(), "");
    env["QRLTMP"] = path("tmp");
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000002");
}

TEST_F(Config, QrltmpdirAndUndefinedQrltmp) {
    // QRLTMPDIR is taken as it stands: no zone is needed, no number is added and the directory is
    // not created.
    env["QRLTMPDIR"] = path("not/there");
    EXPECT_EQ(get_variable("TMP"), path("not/there"));
    EXPECT_FALSE(std::filesystem::exists(path("not")));
    std::string origin;
    variable_origin(origin, "TMP");
    EXPECT_EQ(origin, "from environment variable QRLTMPDIR");

    env.erase("QRLTMPDIR");
    zone_setup("00000001\n");
    env.erase("QRLTMP");
    EXPECT_EQ(get_variable("TMP"), std::nullopt);
    EXPECT_EQ(get_variable("TMP"), std::nullopt);
    EXPECT_EQ(temporary_directory(), "");
    env["QRLTMP"] = path("tmp");
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/00000002");
}

TEST_F(Config, ConcurrentZonesDrawDistinctNumbers) {
    zone_setup("00000000\n");
    constexpr int kZones = 6;
    std::vector<pid_t> kids;
    for (int i = 0; i < kZones; ++i) {
        std::string z = path("zone" + std::to_string(i));
        std::filesystem::create_directories(z);
        pid_t p = ::fork();
        ASSERT_GE(p, 0);
        // The child has its own copy of env and of the configuration state, not yet started. It
        // leaves by _exit so that the fixture's TearDown and destructors run in the parent alone.
        if (p == 0) {
            env["QRLZONE"] = z;
            bool ok = get_variable("TMP").has_value();
            ::_exit(ok ? 0 : 1);
        }
        kids.push_back(p);
    }
    for (pid_t p : kids) {
        int st = 0;
        ::waitpid(p, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    std::set<std::string> numbers;
    for (int i = 0; i < kZones; ++i) numbers.insert(read("zone" + std::to_string(i) + "/workzone.num"));
    // Six draws from 0 must give six different numbers and leave the counter at 6; two processes
    // that read the same value would make the set smaller.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kZones));
    EXPECT_EQ(read("conf/workzone.num"), "00000006\n");
    EXPECT_FALSE(std::filesystem::exists(path("conf/workzone.lck")));
}

TEST_F(Config, ZoneNumberDrawnWhileWaitingForTheCounterIsKept) {
    // Another process of the same zone holds the counter's lock, draws a
    // number and writes it into the zone while this one waits: this one
    // takes that number instead of drawing a second directory for the zone.
    zone_setup("00000010\n");
    write("conf/workzone.lck", "1");
    int waits = 0;
    // The wait for the lock sleeps through this service, which lets the test act as the other
    // process during the first wait. TearDown drops the replacement again.
    process::services().sleep_ms = [&](int) {
        if (waits++ == 0) {
            write("zone/workzone.num", "000000aa\n");
            std::filesystem::remove(path("conf/workzone.lck"));
        }
    };
    EXPECT_EQ(get_variable("TMP"), path("tmp") + "/000000aa");
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(read("conf/workzone.num"), "00000010\n");
    EXPECT_EQ(read("zone/workzone.num"), "000000aa\n");
    EXPECT_FALSE(std::filesystem::exists(path("conf/workzone.lck")));
}

using ConfigDeathTest = Config;

// Each statement runs in a child process, since the failure ends it with status 255, and changes
// to env made there do not reach the next block. The threadsafe style starts the test program
// afresh for each child.
TEST_F(ConfigDeathTest, FatalStartUpFailures) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            env.erase("QRLHOME");
            get_variable("NOPE");
        },
        testing::ExitedWithCode(255), "The environment variable 'QRLHOME' is not defined");
    EXPECT_EXIT(
        {
            write("home/config/environ.cfg", "[var]\n");
            get_variable("NOPE");
        },
        testing::ExitedWithCode(255), "Error loading 'environ.cfg' files");
    EXPECT_EXIT(
        {
            std::filesystem::remove(path("home/config/environ.cfg"));
            get_variable("NOPE");
        },
        testing::ExitedWithCode(255), "Error loading '.*environ.cfg'");
    // A missing counter file is fatal, whereas one with unreadable text counts as 0.
    EXPECT_EXIT(
        {
            zone_setup("");
            get_variable("TMP");
        },
        testing::ExitedWithCode(255), "Error reading '.*conf/workzone.num' file");
    EXPECT_EXIT(
        {
            env.erase("QRLZONE");
            get_variable("TMP");
        },
        testing::ExitedWithCode(255), "QRLZONE is not defined");
}

}  // namespace
