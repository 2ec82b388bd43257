// Process services: environment, process id, clocks, sleeping and the
// console line reader, behind one replaceable table so tests can drive
// start-up and time without touching the real process.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace support::process {

struct Services {
    // Process environment lookup; nullopt when the variable is not set.
    std::function<std::optional<std::string>(const std::string&)> getenv;
    std::function<int()> pid;
    // Wall clock in seconds since the epoch (file times are compared with it).
    std::function<std::time_t()> now;
    // Monotonic milliseconds, for waits.
    std::function<std::int64_t()> millis;
    std::function<void(int ms)> sleep_ms;
    // Local broken-down time of the wall clock.
    std::function<std::tm()> localtime;
    // Reads one console line (without its end); nullopt at end of input and
    // for a line longer than text_line_limit().
    std::function<std::optional<std::string>()> read_line;
    // Ends the process with the status: every stop of the programs ends here.
    // A replacement may throw to take control back (fuzz targets).
    std::function<void(int status)> exit;
};

// The table in force. Tests may replace members; reset() restores the real ones.
Services& services();
void reset();

inline std::optional<std::string> env(const std::string& name) { return services().getenv(name); }
inline int pid() { return services().pid(); }
inline std::time_t now() { return services().now(); }
inline std::int64_t millis() { return services().millis(); }
inline void sleep_ms(int ms) { services().sleep_ms(ms); }
inline std::tm local_time() { return services().localtime(); }
inline std::optional<std::string> read_line() { return services().read_line(); }
// Ends the process through the table; a replacement that returns still ends it.
[[noreturn]] void exit_process(int status);

// A fake clock for tests: sleeping advances it, nothing waits.
struct FakeClock {
    std::int64_t ms = 0;
    std::time_t epoch = 1700000000;
    void install();
};

}  // namespace support::process
