// The facet model of the linking programs: base.dim, base.res and
// basepart.bas, given in that order in one input, separated by the line
// "%%". The windowed facet base is built (a damaged model is the error stop),
// its tables are checked against what the files hold, and a few height
// queries are made on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/facetbase.h"
#include "partmodel/facetfile.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/units.h"
#include "support/frames.h"

using namespace partmodel;

namespace {
const char* const kFiles[3] = {"base.dim", "base.res", "basepart.bas"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 3);
    for (std::size_t i = 0; i < parts.size(); ++i) in.zone_file(kFiles[i], parts[i]);
    // Words the base can hold: those of base.res.
    const std::size_t words_max = parts.size() > 1 ? parts[1].size() / 4 : 0;
    facetbase_reset_for_tests();
    partbase_reset_for_tests();
    units_reset_for_tests();
    support::frames_reset_for_tests();
    projctx().H = -100000.0f;

    bool stopped = qrlfuzz::run([&] {
        inibase(3.0f, 0.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
        const FacetBaseState& st = facetbase_state();
        qrlfuzz::check(st.built, "inibase returned without a base");
        qrlfuzz::check(st.words.size() <= words_max, "more words than base.res holds");
        std::int64_t at = 0;
        for (const FacetSurface& s : st.surfaces) {
            qrlfuzz::check(s.start == at && s.end >= s.start && s.end <= static_cast<std::int64_t>(st.words.size()),
                           "surface outside the word table");
            for (int i = 0; i < 6; ++i) qrlfuzz::check(std::isfinite(s.box[i]), "box not finite");
            qrlfuzz::check(std::fabs(s.allowance) < 1e7f, "allowance beyond any part");
            for (std::int64_t w = s.start; w < s.end;) {
                const float k = st.words[static_cast<std::size_t>(w)];
                qrlfuzz::check(k >= 1 && k <= st.max_points, "block count out of range");
                const std::int64_t next = w + 4 + 3 * static_cast<std::int64_t>(k);
                qrlfuzz::check(next <= s.end, "block past its surface's end");
                if (next > s.end) break;
                // Sound values only: a normal of about unit length (or the
                // zero normal of a sliver of no area), points (in the
                // calculation frame, here the part frame) finite and within
                // any part.
                const float* b = &st.words[static_cast<std::size_t>(w)];
                const double n = std::sqrt(double(b[1]) * b[1] + double(b[2]) * b[2] + double(b[3]) * b[3]);
                qrlfuzz::check(
                    std::fabs(n - 1) < 0.02 || (n == 0 && partmodel::facetfile::sliver(b + 4, static_cast<int>(k))),
                    "normal not of unit length");
                for (std::int64_t i = 4; i < next - w; ++i)
                    qrlfuzz::check(std::fabs(b[i]) < 1e7f, "coordinate not finite or beyond any part");
                w = next;
            }
            at = s.end;
        }
        float z = 0;
        for (float x : {0.0f, 5.0f, 50.0f}) zoutpt(x, x, 0.0f, z);
        zoutsec(-20.0f, -20.0f, 40.0f, 30.0f, z, 1e5f, 0.0f);
        float prof[3 * 12];
        int n = 0;
        zoutprof(0.0f, 0.0f, 10.0f, 0.0f, z, 1e5f, 0.0f, 1.0f, prof, n);
        qrlfuzz::check(n == 12, "profile count");
    });
    if (stopped) qrlfuzz::check_stop();
    facetbase_reset_for_tests();
    partbase_reset_for_tests();
    qrlfuzz::release_all();
    return 0;
}
