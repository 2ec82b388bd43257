// Point file and curve list of the early linking programs: the input cut
// at "%%" into $TMP/qrlcon.res and $TMP/qrlcon.tab, read into the curve
// table by both revisions, then every curve of every group searched for
// and taken as the linking loop does, the plain search beside the index.
#include <cstdint>

#include "fuzz/harness.h"
#include "partmodel/resfile.h"
#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/links.h"
#include "programs/passlink/early/pointfile.h"
#include "support/revision.h"

using namespace earlylink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const auto parts = in.parts(qrlfuzz::kPartSeparator, 2);
    in.tmp_file("qrlcon.res", parts[0]);
    in.tmp_file("qrlcon.tab", parts.size() > 1 ? parts[1] : std::string_view());
    for (support::Revision rev : {support::Revision::passlink31, support::Revision::passlink30}) {
        support::select_revision(rev);
        const bool stopped = qrlfuzz::run([&] {
            partmodel::crfres(RES_UNIT, qrlfuzz::zone().tmp_path("qrlcon.sup"), 0.0f, 0);
            qrlfuzz::check(open_point_file(), "point file open");
            CurveTable t;
            lecture(2, t, 3, false);
            qrlfuzz::check(t.count() <= curve_capacity(), "curve count");
            qrlfuzz::check(t.groups >= 1 && t.levels.size() == static_cast<std::size_t>(t.groups) + 2, "level table");
            LinkSettings s;
            s.v30 = rev == support::Revision::passlink30;
            s.a = s.e = 1;
            s.clearance = 5;
            CurveTable plain = t;
            int taken = 0;
            for (int level = 1; level <= t.groups; ++level) {
                for (;;) {
                    int start = 0, f = 0, l = 0, pstart = 0, pf = 0, pl = 0;
                    courbe_proche(s, 0, 0, t, level, start, f, l);
                    courbe_proche_plain(s, 0, 0, plain, level, pstart, pf, pl);
                    qrlfuzz::check(start == pstart && f == pf && l == pl, "the index and the plain search differ");
                    if (start == 0) break;
                    qrlfuzz::check(++taken <= t.count(), "a curve taken twice");
                    const P3 p = read_record(start);
                    qrlfuzz::check(writable(p.x) && writable(p.y) && writable(p.z), "a start no field holds");
                }
            }
        });
        if (stopped) qrlfuzz::check_stop();
        close_point_file();
        qrlfuzz::release_all();
    }
    return 0;
}
