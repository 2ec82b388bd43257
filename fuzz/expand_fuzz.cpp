// Name expansion of text read from data files, against variables and path
// lists of an environment table: the input is "environ.cfg", the separator
// line "%%", then the text to expand.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "support/config.h"
#include "support/expand.h"
#include "support/status.h"

using namespace support;

namespace {
// One set serves the four expansion calls below; a status outside it is a finding.
const std::initializer_list<int> kStatuses = {OK, ERR_SYNTAX, ERR_TOOSMALL, ERR_NOMEM, ERR_TOOLONG, ERR_UNDEF};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 2);
    const std::string cfg = qrlfuzz::home_dir() + "/config/environ.cfg";
    // Without the separator the whole input is the text and the table is the empty one. parts()
    // gives back at least one piece, so parts[0] exists even for an empty input.
    const std::string_view text = parts.size() == 2 ? parts[1] : parts[0];
    qrlfuzz::Input::write(cfg, parts.size() == 2 ? parts[0] : std::string_view("[var]\n[path]\n"));
    config_reset_for_tests();

    bool stopped = qrlfuzz::run([&] {
        // Each text is tried in a short field and in a long one. A text of 20 characters is cut to
        // its first 16 in the first round, and is followed by 364 blanks in the second.
        for (std::size_t len : {16, 384}) {
            std::vector<char> buf(len, ' ');
            std::copy_n(text.begin(), std::min(len, text.size()), buf.begin());
            int st = 0;
            expchaine(buf.data(), st, len);
            qrlfuzz::check_status(st, kStatuses, "expchaine");
            // The previous call was given this same buffer to work in, so it is blanked and filled
            // again to hand exppath the original text.
            std::fill(buf.begin(), buf.end(), ' ');
            std::copy_n(text.begin(), std::min(len, text.size()), buf.begin());
            exppath(buf.data(), st, len);
            qrlfuzz::check_status(st, kStatuses, "exppath");
            std::vector<char> out(len);
            fexppath(text, out.data(), len, st);
            qrlfuzz::check_status(st, kStatuses, "fexppath");
            std::string s(text);
            st = expchaine_c(s, len);
            qrlfuzz::check_status(st, kStatuses, "expchaine_c");
            // The bound is strict: with len 16 an expansion may have at most 15 characters. It is
            // also required when a name was undefined.
            if (st == OK || st == ERR_UNDEF) qrlfuzz::check(s.size() < len, "expansion past its buffer");
        }
        std::string n = normalize_path(text);
        qrlfuzz::check(n.size() <= text.size(), "normalised path longer");
    });
    if (stopped) qrlfuzz::check_stop();
    config_reset_for_tests();
    qrlfuzz::Input::write(cfg, "[var]\n[path]\n");
    qrlfuzz::release_all();
    return 0;
}
