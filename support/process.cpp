#include "support/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "support/status.h"
#include "support/textline.h"

namespace support::process {

namespace {

Services real_services() {
    Services s;
    s.getenv = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    s.pid = [] { return static_cast<int>(::getpid()); };
    s.now = [] { return std::time(nullptr); };
    s.millis = [] {
        using namespace std::chrono;
        return static_cast<std::int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    s.sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    s.localtime = [] {
        std::time_t t = std::time(nullptr);
        std::tm out{};
        localtime_r(&t, &out);
        return out;
    };
    s.read_line = []() -> std::optional<std::string> {
        std::fflush(stdout);
        // A line too long to hold counts as the end of the input.
        std::string line;
        if (read_text_line(stdin, line) != OK) return std::nullopt;
        return line;
    };
    s.exit = [](int status) { std::exit(status); };
    return s;
}

}  // namespace

Services& services() {
    static Services s = real_services();
    return s;
}

void reset() { services() = real_services(); }

// The second exit keeps the noreturn promise when the replacement returns or is empty.
void exit_process(int status) {
    if (services().exit) services().exit(status);
    std::exit(status);
}

// The lambdas hold this object's address, so it must outlive their use or reset() must run first.
// With ms at 2500, now() gives epoch + 2.
void FakeClock::install() {
    Services& s = services();
    s.millis = [this] { return ms; };
    s.now = [this] { return epoch + static_cast<std::time_t>(ms / 1000); };
    s.sleep_ms = [this](int d) { ms += d; };
}

}  // namespace support::process
