#include "curvelib/pointout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "curvelib/points.h"
#include "partmodel/resfile.h"
#include "support/directfile.h"
#include "support/files.h"
#include "support/ident.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"

namespace curvelib {

namespace {
constexpr const char* kIdentOut = "@(#)pointout.f\t1.3 04/11/30 QUARLO";
constexpr const char* kIdentRec = "@(#)recopen.f\t1.2 03/04/07 QUARLO";
}  // namespace

void ecrpts(int u, const float* pts, int i, int j, int code) {
    support::ident_set(kIdentOut);
    for (int m = i; m <= j; ++m) {
        const float* p = pt(pts, m);
        partmodel::ecores(u, p[0], p[1], p[2], code);
    }
}

void ouvrec(int u, std::string_view name, int mode, int recl, int& status) {
    support::ident_set(kIdentRec);
    char buf[200];
    std::memset(buf, ' ', sizeof buf);
    support::fexpname(name, buf, sizeof buf, status);
    const std::string path(support::trim_blanks(std::string_view(buf, sizeof buf)));
    if (mode == 2) {
        // A name that could not be expanded is not created: its status stays.
        if (status != support::OK && status != support::ERR_NOFILE) return;
        support::close_unit(u);
        // The old file is found as an open for reading finds it (letter case
        // ignored); a directory of that name is never removed.
        if (auto old = support::resolve_existing(path); old && !support::is_directory_raw(*old)) ::unlink(old->c_str());
        int st = support::open_direct_unit(u, path, recl, support::DirectOpen::new_file);
        if (st == support::OK) {
            const float two = 2.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &two, 4);
            unsigned char rec[4];
            support::put_le32(rec, bits);
            st = support::direct_unit(u)->write(1, rec, sizeof rec);
        }
        status = st;
        return;
    }
    if (status != support::OK) return;
    status = support::open_direct_unit(u, path, recl, support::DirectOpen::old_file);
}

}  // namespace curvelib
