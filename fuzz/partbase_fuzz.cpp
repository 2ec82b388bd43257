// The part database: basepart.bas and its secondary bases (basevisu.bas,
// baseusib.bas, baseusis.bas, baseface.bas, basedim.bas), given in that
// order in one input, separated by the line "%%". Every entity and field
// read, the boxes computed, then an update: an entity created and written.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "partmodel/partbase.h"
#include "support/status.h"

using namespace partmodel;

namespace {
// The position in this array is the position in the input: part i is written under kFiles[i], so
// reordering the names changes what existing inputs mean. The split below is limited to six parts
// to match.
const char* const kFiles[6] = {"basepart.bas", "basevisu.bas", "baseusib.bas",
                               "baseusis.bas", "baseface.bas", "basedim.bas"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::vector<std::string_view> parts = in.parts(qrlfuzz::kPartSeparator, 6);
    for (std::size_t i = 0; i < parts.size(); ++i) in.zone_file(kFiles[i], parts[i]);
    // Upper bound from the file size, at four bytes a field; the added one covers a partial last
    // record, so two and a half records give 2 + 1 = 3.
    const long records_max = static_cast<long>(parts[0].size()) / (PB_FIELDS * 4) + 1;
    partbase_reset_for_tests();

    // Mode 1 comes first so that its reads precede the writes made under mode 3.
    for (int mode : {1, 3}) {
        bool stopped = qrlfuzz::run([&] {
            modbase(mode);
            int st = 0;
            ouvbase(st);
            // Leaves only the lambda; the reset and release after it still run.
            if (st != 0) return;
            qrlfuzz::check(gbpiece.count <= records_max + PB_FIRST_ENTITY, "more records than the base holds");
            float rec[PB_FIELDS], box[6];
            // Bounds the time spent on one input: a count of 5000 gives 200 entities, a count of 0
            // none.
            int last = gbpiece.count < 200 ? gbpiece.count : 200;
            for (int n = 1; n <= last; ++n) {
                lirecb(n, rec, st);
                int record = 0;
                nument(n, record, st);
                for (int k = 1; k <= PB_FIELDS; ++k) {
                    int iv = 0;
                    float rv = 0;
                    lichamp(n, k, iv, rv, st);
                }
                if (n >= PB_FIRST_ENTITY) {
                    lidim(n, box, st);
                    boitvue1(n, box);
                }
            }
            // The count starts at 0, so a base for which none is reported has no records read.
            for (int id = 8; id <= 12; ++id) {
                ouvbsec(id, st);
                int count = 0;
                nbbsec(id, count);
                int top = count < 200 ? count : 200;
                for (int r = 1; r <= top; ++r) {
                    float x, y, z;
                    libsec3(id, r, x, y, z, st);
                }
            }
            boitpiece(0, box);
            boitpiece(1, box);
            float zmin = 0, zmax = 0;
            zpiece(zmin, zmax);
            boitvue(0, box);
            boitvue(1, box);
            int a, b, c, d;
            lizone32(a, b, c, d);
            if (mode == 3) {
                int number = 0;
                crentite(1, number, st);
                // The writes below need the number of the new entity, so a refused creation skips
                // them.
                if (st == 0) {
                    ecch3(number, 1, st);
                    debbsec(number, 8, st);
                    ajbsec(8, 1, 2, 3);
                    majbsec(8);
                    float dim[6] = {0, 1, 0, 1, 0, 1};
                    ecdim(number, dim, st);
                }
            }
            fermbase();
        });
        // A stop cuts the lambda short before fermbase, so the state is reset here on either path
        // before the next mode.
        if (stopped) qrlfuzz::check_stop();
        partbase_reset_for_tests();
        qrlfuzz::release_all();
    }
    return 0;
}
