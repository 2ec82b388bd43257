// environ.cfg: the environment table of the installation, its sections
// "var" and "path", the further environ.cfg files it names, and lookups.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "support/config.h"
#include "support/messages.h"
#include "support/status.h"
#include "support/textline.h"

using namespace support;

constexpr std::size_t kFuzzLineLimit = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    // Lines over the bound fit the inputs a campaign tries.
    set_text_line_limit_for_tests(kFuzzLineLimit);
    const std::string cfg = qrlfuzz::home_dir() + "/config/environ.cfg";
    qrlfuzz::Input::write(cfg, in.bytes());
    config_reset_for_tests();

    bool stopped = qrlfuzz::run([&] {
        MsgTable* t = environment_table();
        qrlfuzz::check(t != nullptr, "no environment table");
        for (const char* name : {"QRLNULL", "WINDOWS", "PC", "TXT", "CFG", "TMP", "A"}) {
            (void)get_variable(name);
            (void)get_path_variable(name);
            std::string origin;
            variable_origin(origin, name);
            path_origin(origin, name);
        }
        char buf[40];
        int st = 0;
        fgetvar("QRLNULL", buf, sizeof buf, st);
        qrlfuzz::check_status(st, {OK, ERR_TOOSMALL, ERR_UNDEF}, "fgetvar");
        fgetpath("TXT", buf, sizeof buf, st);
        qrlfuzz::check_status(st, {OK, ERR_TOOSMALL, ERR_UNDEF}, "fgetpath");
    });
    if (stopped) qrlfuzz::check_stop();
    config_reset_for_tests();
    qrlfuzz::Input::write(cfg, "[var]\n[path]\n");
    qrlfuzz::release_all();
    return 0;
}
