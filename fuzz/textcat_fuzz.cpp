// Text catalogues and text files: the main and second catalogues
// (?TXT/texte.$QRLLANG, ?TXT/textg.$QRLLANG), lines of any text file
// through the cache, and text files loaded into line arrays.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/textcat.h"
#include "support/status.h"

using namespace partmodel;

// One input serves as both catalogues and as the plain text file, so each reader parses the same
// bytes in a single run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    qrltesting::ZoneFixture& z = qrlfuzz::zone();
    z.set_env("TXTPATH", z.tmp());
    z.set_env("CFGPATH", z.tmp());
    z.set_env("QRLLANG", "fr");
    in.tmp_file("texte.fr");
    in.tmp_file("textg.fr");
    const std::string help = in.tmp_file("aide.txt");
    // Must come before litexte and litextg, so that no catalogue state from an earlier input
    // carries over into this one.
    textcat_reset_for_tests();

    bool stopped = qrlfuzz::run([&] {
        litexte();
        litextg();
        for (int c = 0; c < 2; ++c) {
            qrlfuzz::check(tbtext.count[c] >= 0 && tbtext.count[c] <= TB_LINES, "catalogue count");
            // Starts at 0 and ends at TB_LINES + 1 to ask for numbers at and just past the limits;
            // an empty line is an accepted answer, a partly filled one is not.
            for (int n = 0; n <= TB_LINES + 1; ++n) {
                std::string_view line = catalogue_line(c, n);
                qrlfuzz::check(line.empty() || line.size() == TB_WIDTH, "catalogue line width");
            }
        }
        char text[100];
        int length = 0;
        for (int n : {1, 2, 3, 399, 400, 401, 1000}) {
            chtexte(n, text, sizeof text, length);
            qrlfuzz::check(length >= 0 && length <= static_cast<int>(sizeof text), "chtexte length");
            chtextg(n, text, sizeof text, length);
            // The limit passed is 40, below the 100 characters text holds, so the check after it
            // uses 40 too.
            chtext(help, n, text, 40, length);
            qrlfuzz::check(length >= 0 && length <= 40, "chtext length");
        }
        std::vector<char> lines(50 * 80);
        int count = 0, st = 0;
        lirtxt(help, lines.data(), 80, 50, count, st);
        qrlfuzz::check_status(st, {0, 1, -1}, "lirtxt");
        // Newlines split size bytes into at most size + 1 lines: 3 bytes, all newlines, allow 4.
        qrlfuzz::check(count >= 0 && static_cast<std::size_t>(count) <= size + 1, "lirtxt count");
        lirtxcfg("aide.txt", lines.data(), 80, 50, count, st);
    });
    if (stopped) qrlfuzz::check_stop();
    textcat_reset_for_tests();
    qrlfuzz::release_all();
    return 0;
}
