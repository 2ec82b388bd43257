// Floor of the passlink33 benchmark: what a run spends reading its inputs
// (parameters, the part through the projection set-up, the point file and
// the curve list) and writing a result of the same number of records.
//
//   passlink_floor RECORDS   (in the zone's environment, like passlink33)
#include <cstdlib>
#include <vector>

#include "partmodel/params.h"
#include "partmodel/projinit.h"
#include "partmodel/resfile.h"
#include "programs/passlink/curvetable.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/settings.h"
#include "support/seqfile.h"

int main(int argc, char** argv) {
    const long records = argc > 1 ? std::atol(argv[1]) : 0;
    std::vector<float> par(partmodel::NPAR, 0.0f);
    std::vector<char> parstr(static_cast<std::size_t>(partmodel::NPAR) * partmodel::PARSTR_LEN, ' ');
    partmodel::lioutil(par.data(), parstr.data(), partmodel::PARSTR_LEN);
    passlink::open_point_file();
    int count = 0;
    passlink::lecture(2, count, 3);
    partmodel::projinit(2);
    partmodel::crfres(2, "$TMP/floor.sup", par[2], 0);
    float sum = 0;
    long written = 0;
    for (const auto& c : passlink::param.curves) {
        if (c[0] == 0) continue;
        const int step = c[1] >= c[0] ? 1 : -1;
        for (int r = c[0];; r += step) {
            const passlink::V3 p = passlink::read_record(r);
            sum += p[2];
            if (written < records) {
                partmodel::ecores(2, p[0], p[1], p[2], -1003);
                ++written;
            }
            if (r == c[1]) break;
        }
    }
    for (; written < records; ++written) partmodel::ecores(2, sum, 0, 0, -1002);
    support::close_unit(2);
    return 0;
}
