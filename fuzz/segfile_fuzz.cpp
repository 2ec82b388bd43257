// Segmented binary files and plain direct-access files: every record of the
// bytes read through the file units, as the calculators' readers take them.
#include <cstdint>
#include <vector>

#include "fuzz/harness.h"
#include "support/seqfile.h"
#include "support/status.h"

using namespace support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string path = in.tmp_file("orient.tmp");

    // Segmented: records until the end mark, the physical end or an error.
    qrlfuzz::check_status(open_seg_unit(10, path, false), {OK}, "segmented open");
    SegFile* f = seg_unit(10);
    qrlfuzz::check(f != nullptr, "segmented unit");
    std::vector<unsigned char> rec;
    std::size_t records = 0, bytes = 0;
    int st = OK;
    while ((st = f->read_record(rec)) == OK) {
        ++records;
        bytes += rec.size();
        // A record of n bytes takes at least n + 2 bytes of the file.
        qrlfuzz::check(bytes + 2 * records <= size, "segmented record longer than the file");
        RecordReader r(rec);
        std::int32_t i;
        float x;
        double d;
        char text[8];
        while (r.get_int(i) == OK && r.get_real(x) == OK && r.get_double(d) == OK &&
               r.get_text(text, sizeof text) == OK) {
        }
    }
    qrlfuzz::check_status(st, {ERR_EOF, ERR_READ}, "segmented read");
    qrlfuzz::check(f->read_record(rec) != OK || st != ERR_EOF, "record after the end");
    close_unit(10);

    // Direct access, with the record lengths of the calculators' files.
    for (int reclen : {4, 12, 16, 20, 48}) {
        qrlfuzz::check_status(open_direct_unit(11, path, reclen, DirectOpen::old_file), {OK}, "direct open");
        DirectFile* d = direct_unit(11);
        std::int64_t n = d->record_count();
        qrlfuzz::check(n * reclen <= static_cast<std::int64_t>(size), "direct record count");
        std::vector<unsigned char> buf(static_cast<std::size_t>(reclen));
        for (std::int64_t k = 1; k <= n + 1; ++k)
            qrlfuzz::check_status(d->read(k, buf.data()), {k <= n ? OK : ERR_EOF}, "direct read");
        close_unit(11);
    }
    return 0;
}
