// Point file and curve list of passlink33 and passlink32: the input cut at
// "%%" into $TMP/qrlcon.res and $TMP/qrlcon.tab, read into the curve table
// by both revisions, then every curve read as the linking loop reads it.
#include <cstdint>
#include <cstdlib>

#include "fuzz/harness.h"
#include "programs/passlink/curvetable.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/settings.h"
#include "support/revision.h"

using namespace passlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const auto parts = in.parts(qrlfuzz::kPartSeparator, 2);
    in.tmp_file("qrlcon.res", parts[0]);
    // With no separator in the input the curve list is given as empty text, so both files are
    // still supplied.
    in.tmp_file("qrlcon.tab", parts.size() > 1 ? parts[1] : std::string_view());
    for (support::Revision rev : {support::Revision::passlink33, support::Revision::passlink32}) {
        support::select_revision(rev);
        const bool stopped = qrlfuzz::run([&] {
            open_point_file();
            int count = 0;
            lecture(3, count, 3);
            qrlfuzz::check(count == static_cast<int>(param.curves.size()), "curve count");
            qrlfuzz::check(count <= MAX_CURVES, "curve table capacity");
            PointBuf buf;
            for (const auto& c : param.curves) {
                // A pair starting with 0 separates curves and has no records to read; its second
                // number must be 0 too.
                if (c[0] == 0) {
                    qrlfuzz::check(c[1] == 0, "separator pair");
                    continue;
                }
                // Either end may be the larger, so both are checked against the same range, from
                // record 2 to the last one.
                qrlfuzz::check(c[0] >= 2 && c[1] >= 2 && c[0] <= point_records() && c[1] <= point_records(),
                               "curve records inside the point file");
                // Widened before subtracting so that the difference cannot overflow. Records 2 to
                // 1001 make 1000 and are read; 2 to 1002 make 1001 and are passed over.
                if (std::llabs(static_cast<long long>(c[1]) - c[0]) + 1 > 1000) continue;
                int n = 0;
                // A curve whose first record is the larger is read backwards: 9 to 4 uses step -1.
                lecture_rec(c[0], c[1], c[1] >= c[0] ? 1 : -1, buf, n, 1000);
                qrlfuzz::check(n >= 0 && n <= 1000 && n <= buf.n, "points kept");
            }
        });
        if (stopped) qrlfuzz::check_stop();
        close_point_file();
        qrlfuzz::release_all();
    }
    // The loop ends on passlink32, so the revision is set back for whatever runs next.
    support::select_revision(support::Revision::passlink33);
    return 0;
}
