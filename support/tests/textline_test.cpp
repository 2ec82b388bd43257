#include "support/textline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/freeform.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/status.h"
#include "support/tests/config_fixture.h"

using namespace support;

namespace {

// What a reader made of a file: the bytes of the lines it delivered, put
// end to end, and whether it stopped on a read error.
struct Outcome {
    std::string text;
    bool error = false;
};

Outcome text_file(const std::string& path) {
    Outcome o;
    TextFile f;
    EXPECT_EQ(f.open(path, TextOpen::read_old), OK);
    std::string line;
    int st;
    while ((st = f.next_line(line)) == OK) o.text += line;
    EXPECT_TRUE(line.empty());
    o.error = st == ERR_READ;
    // The rest of a line too long to read is no line of its own.
    if (o.error) {
        EXPECT_EQ(f.next_line(line), ERR_READ);
    }
    return o;
}

Outcome free_form(const std::string& path) {
    Outcome o;
    TextFile f;
    EXPECT_EQ(f.open(path, TextOpen::read_old), OK);
    std::string word;
    int st;
    while ((st = free_read(f, {item(word)})) == OK) o.text += word;
    o.error = st == ERR_READ;
    return o;
}

struct Stopped {
    int status;
};

// Every piece of every line is a plain entry of section s.
Outcome message_file(const std::string& path) {
    Outcome o;
    const std::string file = path + ".msg";
    {
        // The section line first, then the bytes of the case.
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs("[s]\n", out);
        std::fclose(out);
    }
    auto append = [&] {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        std::FILE* out = std::fopen(file.c_str(), "ab");
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    };
    // An endless input is handed over as it is.
    struct stat st;
    const bool plain = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (plain) append();
    process::services().exit = [](int status) { throw Stopped{status}; };
    try {
        MsgTable* t = load_messages(nullptr, plain ? file : path);
        EXPECT_NE(t, nullptr);
        const int s = plain ? 0 : -1;
        for (int i = 0; const char* e = msg_text_at(t, s, i); ++i) o.text += e;
        msg_table_free(t);
    } catch (const Stopped& stop) {
        EXPECT_EQ(stop.status, -1);
        o.error = true;
    }
    return o;
}

Outcome console(const std::string& path) {
    Outcome o;
    EXPECT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    while (std::optional<std::string> line = process::read_line()) o.text += *line;
    // A long line ends the input (its error is not told apart from the end).
    o.error = !std::feof(stdin);
    if (!std::freopen("/dev/null", "rb", stdin)) ADD_FAILURE() << "stdin not restored";
    return o;
}

struct Reader {
    const char* name;
    std::function<Outcome(const std::string&)> read;
    bool whole;  // a read error loses every line (the load fails)
    bool tells;  // a read error is told apart from the end of the input
};

const Reader kReaders[] = {
    {"TextFile", text_file, false, true},
    {"free_read", free_form, false, true},
    {"load_messages", message_file, true, true},
    {"console", console, false, false},
};

class TextLines : public config_test::EnvTest {
protected:
    static constexpr std::size_t L = 300;  // over one piece of a message file

    void SetUp() override {
        EnvTest::SetUp();
        set_text_line_limit_for_tests(L);
        std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        set_text_line_limit_for_tests(0);
        EnvTest::TearDown();
    }
};

TEST_F(TextLines, EveryReaderBoundsItsLines) {
    const std::string x(L, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
        bool error;
    } cases[] = {
        {"at the limit", x + "\nb\n", x + "b", false},
        {"at the limit, CR LF", x + "\r\nb\r\n", x + "b", false},
        {"at the limit, no end", "a\n" + x, "a" + x, false},
        {"one byte over", "a\n" + x + "y\nb\n", "a", true},
        {"one byte over, CR LF", "a\r\n" + x + "y\r\nb\r\n", "a", true},
        {"one byte over, no end", x + "y", "", true},
        {"far over", std::string(10 * L, 'z') + "\nb\n", "", true},
        {"LF and CR LF ends", "a\r\nb\nc", "abc", false},
    };
    for (const Reader& r : kReaders) {
        for (const Case& c : cases) {
            write("case.txt", c.bytes);
            Outcome o = r.read(path("case.txt"));
            if (r.tells) {
                EXPECT_EQ(o.error, c.error) << r.name << ": " << c.what;
            }
            EXPECT_EQ(o.text, c.error && r.whole ? "" : c.text) << r.name << ": " << c.what;
        }
    }
}

// No line end ever: a device and a pipe whose writer never stops. Each
// reader ends with its read error, holding at most the limit.
TEST_F(TextLines, EndlessInputEndsWithTheReadError) {
    std::filesystem::create_symlink("/dev/zero", path("zero.txt"));
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0);
    for (const Reader& r : kReaders) {
        for (std::size_t limit : {L, TEXT_LINE_MAX}) {
            set_text_line_limit_for_tests(limit);
            Outcome o = r.read(path("zero.txt"));
            EXPECT_TRUE(o.error) << r.name << " /dev/zero, limit " << limit;
            EXPECT_EQ(o.text, "") << r.name;
        }
        set_text_line_limit_for_tests(L);
        std::thread writer([&] {
            int fd = ::open(path("pipe.txt").c_str(), O_WRONLY);
            const std::string chunk(4096, 'p');
            while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            if (fd >= 0) ::close(fd);
        });
        Outcome o = r.read(path("pipe.txt"));
        writer.join();
        EXPECT_TRUE(o.error) << r.name << " pipe";
    }
}

TEST_F(TextLines, HoldsAtMostTheLimitAndOneByte) {
    set_text_line_limit_for_tests(0);
    write("long.txt", std::string(TEXT_LINE_MAX + 10, 'x') + "\n");
    std::FILE* f = std::fopen(path("long.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string line;
    EXPECT_EQ(read_text_line(f, line), ERR_READ);
    EXPECT_LE(line.capacity(), 2 * (TEXT_LINE_MAX + 1));
    // The rest of the line stays in the stream: one byte past the kept ones.
    EXPECT_EQ(std::ftell(f), static_cast<long>(TEXT_LINE_MAX + 2));
    std::fclose(f);
}

}  // namespace
