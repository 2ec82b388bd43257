// Free-form (list-directed) reading: the item lists of the calculators' text
// files, from memory and from a file, and the part model's free-form files
// (result file, transfrm.dat, machining window, safety value).
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "partmodel/resfile.h"
#include "partmodel/safety.h"
#include "partmodel/transfo.h"
#include "support/freeform.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/textline.h"

using namespace support;

constexpr std::size_t kFuzzLineLimit = 4096;

namespace {

// Reads item lists in turn until the lines run out; every status is one of
// the reader's. Each read takes at least one line, so the loop is bounded.
void read_lists(LineSource& src, std::size_t size) {
    std::int32_t i1 = 0, i2 = 0;
    float r1 = 0, r2 = 0, r3 = 0;
    double d1 = 0;
    std::string t;
    char chars[12];
    std::size_t reads = 0;
    for (int k = 0;; ++k) {
        int st = 0;
        switch (k % 5) {
            case 0: st = free_read(src, {item(i1)}); break;
            case 1: st = free_read(src, {item(r1), item(r2), item(r3)}); break;
            case 2: st = free_read(src, {item(r1), item(i1), item(d1), item(i2)}); break;
            case 3: st = free_read(src, {item(t), item(chars, sizeof chars)}); break;
            case 4: st = free_read(src, {item(d1), item(r1)}); break;
        }
        qrlfuzz::check_status(st, {OK, ERR_EOF, ERR_SYNTAX, ERR_READ}, "free_read");
        if (st == ERR_EOF || st == ERR_READ) break;
        qrlfuzz::check(++reads <= size + 1, "more reads than lines");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    // Lines over the bound fit the inputs a campaign tries.
    set_text_line_limit_for_tests(kFuzzLineLimit);
    StringLines mem{std::string(in.bytes())};
    read_lists(mem, size);

    const std::string path = in.tmp_file("qrlcon.tab");
    {
        TextFile f;
        qrlfuzz::check_status(f.open(path, TextOpen::read_old), {OK}, "text open");
        read_lists(f, size);
    }

    // The part model's free-form files, all from the same bytes.
    in.zone_file("transfrm.dat");
    in.zone_file("outil1.res");
    in.zone_file("outil1.mul");
    in.zone_file("outil1.zma");
    bool stopped = qrlfuzz::run([&] {
        partmodel::litrf();
        float r = 0;
        int i = 0;
        partmodel::ouores(1, 20, r, i);
        if (i != -1) {
            int end = 0, code = 0;
            float x, y, z;
            for (std::size_t n = 0; end == 0; ++n) {
                partmodel::lecres(20, x, y, z, code, end);
                qrlfuzz::check(n <= size, "more result records than lines");
            }
        }
        close_unit(20);
        float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        partmodel::limul(1, xmin, xmax, ymin, ymax);
        float value = 0;
        int found = 0;
        partmodel::lizma(21, 1, value, found);
    });
    if (stopped) qrlfuzz::check_stop();
    qrlfuzz::release_all();
    partmodel::trfoff();
    return 0;
}
