// A whole drapeline run on a small zone (a flat facet model, a ball tool,
// grid step 1) whose polylines, grid of constant x and first level file are
// the input: $TMP/orient.tmp, $TMP/usi.x and $TMP/niv1.tmp, in that order,
// separated by the line "%%" (usi.y is an empty grid). A normal end must
// leave a point file of whole 16-byte records and a curve list whose lines
// name records of it, in order.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/facetreader.h"
#include "programs/drapeline/program.h"
#include "support/revision.h"
#include "support/runmarker.h"
#include "testing/drape_fixture.h"
#include "testing/facet_fixture.h"

namespace {
const char* const kFiles[3] = {"orient.tmp", "usi.x", "niv1.tmp"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    support::select_revision(support::Revision::drapeline);
    qrltesting::ZoneFixture& zone = qrlfuzz::zone();
    zone.write_facet_model({qrltesting::tilted_plane(0.0, 0.0, 1.0, 50, 2)});
    qrltesting::write_drape_par(zone, 0, 1.0f, 1.0f, 0.0f);
    qrltesting::write_pasgri(zone.tmp_path("pasgri.tmp"), 1.0f);
    qrltesting::write_grid(zone.tmp_path("usi.y"), {});
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 3);
    for (std::size_t i = 0; i < parts.size(); ++i) in.tmp_file(kFiles[i], parts[i]);
    if (parts.size() < 2) qrltesting::write_grid(zone.tmp_path("usi.x"), {});
    support::runmarker_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    partmodel::units_reset_for_tests();
    int status = -1;
    bool stopped = qrlfuzz::run([&] { status = drapeline::run_drapeline(); });
    if (stopped) {
        qrlfuzz::check_stop();
    } else {
        qrlfuzz::check(status == 0, "normal end with a status");
        const qrltesting::PointFileData p = qrltesting::read_point_file(zone.tmp_path("qrlcon.res"));
        qrlfuzz::check(p.ok && !p.nonzero_pad, "point file");
        const qrltesting::CurveListData c = qrltesting::read_curve_list(zone.tmp_path("qrlcon.tab"));
        qrlfuzz::check(c.ok, "curve list");
        long long next = 2;
        for (const auto& l : c.lines) {
            qrlfuzz::check(l[0] == next && l[1] >= l[0], "curve line out of order or empty");
            next = l[1] + 1;
        }
        qrlfuzz::check(next <= static_cast<long long>(p.points.size()) + 2, "curve beyond the point file");
    }
    facetreader::facetreader_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    qrlfuzz::release_all();
    return 0;
}
