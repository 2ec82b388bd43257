// Message tables: a file loaded into a new table and loaded again over it
// (replaced values, '+' references), every entry looked up, the table
// stored and the stored file loaded back.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "support/messages.h"
#include "support/status.h"
#include "support/textline.h"

using namespace support;

constexpr std::size_t kFuzzLineLimit = 4096;

namespace {

// Every slot and every key of every section; values resolved.
void walk(const MsgTable* t) {
    for (int s = 0; msg_section_name(t, s) != nullptr; ++s) {
        for (int i = 0;; ++i) {
            const char* text = msg_text_at(t, s, i);
            if (!text) break;
            std::string entry(text);
            std::string key = entry.substr(0, entry.find_first_of(" =\t"));
            const char* v = msg_value(t, s, key);
            std::string origin;
            if (v) msg_entry_origin(origin, t, v);
            msg_key_origin(origin, t, s, key);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    // Lines over the bound fit the inputs a campaign tries.
    set_text_line_limit_for_tests(kFuzzLineLimit);
    const std::string path = in.tmp_file("messages.msg");
    const std::string stored = qrlfuzz::zone().tmp_path("messages.tmp");
    MsgTable* t = nullptr;
    bool stopped = qrlfuzz::run([&] {
        t = load_messages(nullptr, path);
        qrlfuzz::check(t != nullptr, "no table from an existing file");
        walk(t);
        // The same file over the table: every key replaced, history kept.
        t = load_messages(t, path);
        walk(t);
        int sec = msg_section_index(t, "var");
        if (sec >= 0) {
            set_parameter(t, sec, "A = +x");
            remove_parameter(t, sec, "B");
        }
        if (store_all_messages(t, stored) == 0) {
            MsgTable* back = load_messages(nullptr, stored);
            if (back) {
                walk(back);
                msg_table_free(back);
            }
        }
        msg_unescape_table(t);
    });
    if (stopped) qrlfuzz::check_stop();
    if (t) msg_table_free(t);
    qrlfuzz::release_all();
    return 0;
}
