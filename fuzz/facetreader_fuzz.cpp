// The facet model as the facet-base reader of drapeline and the early
// linking programs reads it: base.dim, base.res and basepart.bas, in that
// order, separated by the line "%%". The model is loaded (status 0 or 1; a
// value that is no number, an entity the part database cannot give: error
// 11 and the orderly stop), and tool heights at points and along a segment
// are asked on it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/facetreader.h"
#include "support/frames.h"

namespace {
const char* const kFiles[3] = {"base.dim", "base.res", "basepart.bas"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 3);
    for (std::size_t i = 0; i < parts.size(); ++i) in.zone_file(kFiles[i], parts[i]);
    facetreader::facetreader_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    partmodel::units_reset_for_tests();
    support::frames_reset_for_tests();
    bool stopped = qrlfuzz::run([&] {
        int st = -1;
        facetreader::inibase(10, 11, st);
        qrlfuzz::check(st == 0 || st == 1, "inibase status");
        if (st != 0) return;
        facetreader::inioutb(2.0f, 1.0f, 0);
        for (float x : {0.0f, 5.0f, 50.0f}) {
            float z = 0;
            int s = -1;
            facetreader::calvalz(x, x, 0.02f, z, s);
            qrlfuzz::check(s == 0 || s == 1, "calvalz status");
            qrlfuzz::check(!std::isnan(z) || s == 0, "height of a failed query");
            // A loaded model holds finite values only.
            qrlfuzz::check(s == 1 || std::isfinite(z), "height that is no number");
        }
        std::vector<float> prof;
        int n = 0;
        float step = 1.0f;
        facetreader::profseg(-20.0f, -20.0f, 40.0f, 30.0f, 0.0f, step, prof, n);
        qrlfuzz::check(n >= 0 && prof.size() >= static_cast<std::size_t>(3 * n), "profile count");
    });
    if (stopped) qrlfuzz::check_stop();
    facetreader::facetreader_reset_for_tests();
    partmodel::partbase_reset_for_tests();
    qrlfuzz::release_all();
    return 0;
}
