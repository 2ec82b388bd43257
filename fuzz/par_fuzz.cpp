// Tool-path parameter files (.par): by name, by tool-path number with the
// conversion to calculation units, the current tool path's file (a stop
// when unreadable), in both revisions' parameter counts; a file read is
// written back and read again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/params.h"
#include "support/revision.h"
#include "support/status.h"

using namespace partmodel;

namespace {
constexpr std::size_t LEN = PARSTR_LEN;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string named = in.tmp_file("fuzz.par");
    in.zone_file("outil1.par");
    in.tmp_file("outil.par");
    std::vector<float> par(NPAR);
    std::vector<char> parstr(NPAR * LEN);
    for (support::Revision rev : {support::Revision::passlink33, support::Revision::passlink30}) {
        support::select_revision(rev);
        bool stopped = qrlfuzz::run([&] {
            int lines = -1;
            int st = liparf(named, par.data(), parstr.data(), LEN, &lines);
            qrlfuzz::check_status(st, {support::OK, support::ERR_READ}, "liparf");
            qrlfuzz::check(lines >= 0 && lines <= param_count(), "lines out of the file");
            qrlfuzz::check(static_cast<std::size_t>(lines) <= size, "more lines than the file holds");
            if (st == support::OK) {
                const std::string back = qrlfuzz::zone().tmp_path("back.par");
                qrlfuzz::check_status(ecparf(back, par.data(), parstr.data(), LEN), {support::OK}, "ecparf");
                // A value too wide for its field comes back as asterisks.
                qrlfuzz::check_status(liparf(back, par.data(), parstr.data(), LEN), {support::OK, support::ERR_READ},
                                      "liparf of a written file");
            }
            st = liparn(1, par.data(), parstr.data(), LEN, &lines);
            qrlfuzz::check_status(st, {support::OK, support::ERR_READ, support::ERR_NOFILE}, "liparn");
            lioutil(par.data(), parstr.data(), LEN);
        });
        if (stopped) qrlfuzz::check_stop();
        qrlfuzz::release_all();
    }
    support::select_revision(support::Revision::passlink33);
    return 0;
}
