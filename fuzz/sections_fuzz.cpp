// Section polyline files: every section of a segmented file through each
// reader (all points, duplicates dropped, with its code, stored on from a
// position), the section index with and without its header record, and the
// same bytes as a text file read free-form.
#include <cstdint>
#include <string>
#include <vector>

#include "curvelib/sections.h"
#include "fuzz/harness.h"
#include "support/seqfile.h"
#include "support/status.h"

using namespace curvelib;

namespace {

constexpr int CAP = 64;

// Sections until the end of the file; each takes at least one record.
template <typename Read>
void sections(int u, std::size_t size, Read read) {
    std::vector<float> pts(3 * CAP);
    for (std::size_t k = 0;; ++k) {
        int n = 0, eof = 0;
        read(u, pts.data(), n, eof);
        qrlfuzz::check(n >= 0 && static_cast<std::size_t>(n) <= size, "more points than records");
        if (eof || n == 0) break;
        qrlfuzz::check(k <= size, "more sections than records");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string path = in.tmp_file("niv1.tmp");
    const int u = 12;
    bool stopped = qrlfuzz::run([&] {
        int st = 0;
        ouvsec(u, path, 1, st);
        qrlfuzz::check_status(st, {support::OK}, "ouvsec");
        sections(u, size, [](int unit, float* p, int& n, int& eof) { lisec(unit, p, n, eof, CAP); });
        support::close_unit(u);
        ouvsec(u, path, 1, st);
        sections(u, size, [](int unit, float* p, int& n, int& eof) { lisecd(unit, p, n, eof, CAP); });
        support::close_unit(u);
        ouvsec(u, path, 1, st);
        sections(u, size, [](int unit, float* p, int& n, int& eof) {
            int code = 0;
            lisecz(unit, p, n, eof, code, CAP);
        });
        support::close_unit(u);
        ouvsec(u, path, 1, st);
        int k = 1;
        sections(u, size, [&k](int unit, float* p, int& n, int& eof) { lisecp(unit, p, n, k, eof, CAP); });
        support::close_unit(u);

        std::vector<float> pts(3 * CAP);
        std::vector<int> first(16);
        int count = 0;
        indsec(path, pts.data(), first.data(), count, CAP, static_cast<int>(first.size()));
        qrlfuzz::check(count >= 0 && static_cast<std::size_t>(count) <= size, "indsec count");
        indsec0(path, pts.data(), first.data(), count, CAP, static_cast<int>(first.size()));
        qrlfuzz::check(count >= 0 && static_cast<std::size_t>(count) <= size, "indsec0 count");

        support::opensq(u, path, 1, st);
        if (st == 0) sections(u, size, [](int unit, float* p, int& n, int& eof) { lisecl(unit, p, n, eof, CAP); });
        support::close_unit(u);
    });
    if (stopped) qrlfuzz::check_stop();
    qrlfuzz::release_all();
    return 0;
}
