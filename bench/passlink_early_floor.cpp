// Floor of the passlink31/30 benchmark: what a run spends reading its
// inputs (parameters, the facet model, the point file and the curve list)
// and writing a result of the same number of records.
//
//   passlink_early_floor RECORDS   (in the zone's environment, like passlink31)
#include <cstdlib>
#include <vector>

#include "partmodel/params.h"
#include "partmodel/resfile.h"
#include "programs/drapeline/facetreader.h"
#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/pointfile.h"
#include "support/revision.h"
#include "support/seqfile.h"

int main(int argc, char** argv) {
    support::select_revision(support::Revision::passlink31);
    const long records = argc > 1 ? std::atol(argv[1]) : 0;
    std::vector<float> par(partmodel::NPAR, 0.0f);
    std::vector<char> parstr(static_cast<std::size_t>(partmodel::NPAR) * partmodel::PARSTR_LEN, ' ');
    partmodel::lioutil(par.data(), parstr.data(), partmodel::PARSTR_LEN);
    earlylink::open_point_file();
    int st = 0;
    facetreader::inibase(51, 52, st);
    facetreader::inioutb(par[2] + par[9], par[3] != 0 ? par[3] - par[2] : 0.0f, partmodel::par_int(par[1]));
    earlylink::CurveTable table;
    earlylink::lecture(2, table, 3, false);
    partmodel::crfres(2, "$TMP/floor.sup", par[2], 0);
    float sum = 0;
    long written = 0;
    for (int c = 1; c <= table.count(); ++c) {
        if (table.separator(c)) continue;
        const int f = table.first[static_cast<std::size_t>(c)], l = table.last[static_cast<std::size_t>(c)];
        const int step = l >= f ? 1 : -1;
        for (int r = f;; r += step) {
            const earlylink::P3 p = earlylink::read_record(r);
            sum += p.z;
            if (written < records) {
                partmodel::ecores(2, p.x, p.y, p.z, -1003);
                ++written;
            }
            if (r == l) break;
        }
    }
    for (; written < records; ++written) partmodel::ecores(2, sum, 0, 0, -1002);
    support::close_unit(2);
    earlylink::close_point_file();
    return 0;
}
