// The height grid of drapeline ($TMP/usi.x): the input is the segmented
// file. The grid is loaded (a damaged file, a height or line value that is
// no number, is error 11 and the orderly stop) and its lines are checked
// against the points it holds; a few heights are asked on them.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "programs/drapeline/drapestate.h"
#include "support/runmarker.h"
#include "support/seqfile.h"

using namespace drapeline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string path = in.tmp_file("usi.x");
    support::runmarker_reset_for_tests();
    Grid grid;
    bool stopped = qrlfuzz::run([&] {
        const int u = support::unilib();
        int st = 0;
        support::openuf(u, path, 1, st);
        qrlfuzz::check(st == 0, "existing grid file not opened");
        load_grid(grid, u);
        const std::int64_t held = static_cast<std::int64_t>(grid.points.size());
        for (const Row& p : grid.points) qrlfuzz::check(std::isfinite(p.c), "a height that is no number held");
        for (const GridLine& l : grid.lines) {
            qrlfuzz::check(!std::isnan(l.value), "a line value that is no number held");
            qrlfuzz::check(l.first <= l.last, "line of no point");
            if (l.spilled)
                qrlfuzz::check(l.first >= 1 && l.last <= grid.spill_records, "spilled line beyond its file");
            else
                qrlfuzz::check(l.first >= 0 && l.last < held, "line beyond the points held");
            float z = 0;
            std::vector<Row> scratch;
            grid.height_on_line(l, 0.5f, z, scratch);
        }
        std::vector<int> ids;
        grid.lines_between(-1e30f, 1e30f, ids);
        qrlfuzz::check(ids.size() <= grid.lines.size(), "more lines found than held");
    });
    if (stopped) qrlfuzz::check_stop();
    grid.drop_spill();
    qrlfuzz::release_all();
    return 0;
}
