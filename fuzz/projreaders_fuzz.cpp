// The part model readers of the projection: basepart.bas, baseusib.bas,
// baseusis.bas and basedim.bas, given in that order in one input,
// separated by the line "%%". projinit reads them into the model stores (a
// damaged database is the error stop), the stores are checked against what
// the files hold and for values that are not numbers, and a few sections
// are cut.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "partmodel/projstores.h"
#include "partmodel/units.h"
#include "support/frames.h"
#include "support/pointpool.h"

using namespace partmodel;

namespace {
const char* const kFiles[4] = {"basepart.bas", "baseusib.bas", "baseusis.bas", "basedim.bas"};

void reset() {
    projctx_reset_for_tests();
    partbase_reset_for_tests();
    units_reset_for_tests();
    support::cpoint_freeall();
    support::frames_reset_for_tests();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 4);
    for (std::size_t i = 0; i < parts.size(); ++i) in.zone_file(kFiles[i], parts[i]);
    // A block or group holds at least one record of the lists.
    const std::size_t records = parts.size() > 2 ? (parts[1].size() + parts[2].size()) / 12 : 0;
    qrltesting::ParFile par;
    par.numbers[2] = 1;
    par.numbers[3] = 2;
    par.numbers[4] = static_cast<float>(size % 3 == 0 ? 5 : 0);  // ball or bull-nose
    par.numbers[13] = -100;
    par.numbers[14] = 100;
    par.numbers[15] = -100;
    par.numbers[16] = 100;
    qrlfuzz::zone().write_par(0, par);
    reset();

    bool stopped = qrlfuzz::run([&] {
        projinit1();
        const ProjContext& c = projctx();
        qrlfuzz::check(c.nblk >= 0 && c.first_poly >= 1 && c.first_poly <= c.nblk + 1, "block numbering");
        qrlfuzz::check(static_cast<std::size_t>(c.nblk + c.ngroups) <= records + 1,
                       "more blocks and groups than the lists hold");
        qrlfuzz::check(c.offmin <= 0 && c.offmax >= c.offmin, "entity offsets");
        // What was loaded is numbers: a damaged value stops the run.
        for (int k = 1; k <= c.nblk; ++k) {
            BlockBox b;
            libloc(k, b);
            qrlfuzz::check(std::isfinite(b.xmin) && std::isfinite(b.xmax) && std::isfinite(b.ymin) &&
                               std::isfinite(b.ymax) && std::isfinite(b.rad),
                           "block box not finite");
            const long long cells = k < c.first_poly ? static_cast<long long>(b.n1) * b.n2 : b.n1;
            const support::CPoint* cell = cellptr(b.cell);
            for (long long i = 0; i < cells && cell; ++i) {
                float x, y, z;
                support::CPoint* next = nullptr;
                support::cpoint_get3(cell, x, y, z, next);
                qrlfuzz::check(std::isfinite(x) && std::isfinite(y) && std::isfinite(z), "block cell not finite");
                cell = next;
            }
        }
        std::vector<float> pts;
        int n = 0;
        const float secs[][4] = {{-50, 0, 50, 0}, {0, -50, 0, 50}, {-30, -20, 40, 35}, {1, 1, 1, 1}};
        for (const auto& s : secs) {
            projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
            qrlfuzz::check(n >= 1 && pts.size() == static_cast<std::size_t>(3 * n), "profile count");
            for (int i = 0; i < n; ++i) qrlfuzz::check(!std::isnan(pts[3 * i + 2]), "NaN height");
        }
    });
    if (stopped) qrlfuzz::check_stop();
    reset();
    qrlfuzz::release_all();
    return 0;
}
