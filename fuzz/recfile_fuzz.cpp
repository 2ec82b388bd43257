// Record files: the header (either byte order), the descriptors, sequential
// and direct typed records read value by value as their descriptors say,
// the typed sequential records, and an update (append) of each kind.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/recseq.h"
#include "support/recunits.h"
#include "support/status.h"

using namespace support;

namespace {

// Any status outside this list fails the check, so a status newly returned by the record routines
// has to be added here.
const std::initializer_list<int> kStatuses = {
    OK,       ERR_FAIL,  ERR_BADUNIT, ERR_NOTOPEN, ERR_BADMODE,  ERR_UNITBUSY, ERR_NOFILE,  ERR_CREATE, ERR_EOF,
    ERR_READ, ERR_WRITE, ERR_NOTREC,  ERR_SYNTAX,  ERR_TOOSMALL, ERR_TYPE,     ERR_PASTEND, ERR_NOMEM,  ERR_TOOLONG};

// Gets every value of the current record as the unit's descriptor lists it.
void get_values(int unit) {
    fb_unit_record* u = fb_unit(unit);
    if (!u) return;
    std::vector<std::int32_t> ints;
    std::vector<std::int16_t> shorts;
    std::vector<float> reals;
    std::vector<double> doubles;
    std::vector<char> chars;
    char text[300];
    // Each run takes five characters, a three-digit count, a letter and a blank: in "001I 001R
    // 001S " the runs start at 0, 5 and 10.
    for (int pos = 0;; pos += 5) {
        char letter;
        int count;
        if (!fb_parse_run(u->descriptor, u->desc_length, pos, letter, count)) break;
        // Checked before the conversion to an unsigned size, where a negative count would become a
        // huge allocation.
        qrlfuzz::check(count >= 0 && count <= 999, "run count out of its field");
        std::size_t n = static_cast<std::size_t>(count);
        // The gets take values from the unit's current record one after another, so the runs must
        // be followed in descriptor order. Each buffer is sized to the count before it is filled.
        switch (letter) {
            case 'L':
                ints.resize(n);
                fbgetnl(count, ints.data());
                break;
            case 'I':
                ints.resize(n);
                fbgetni(count, ints.data());
                break;
            case 'W':
                shorts.resize(n);
                fbgetnw(count, shorts.data());
                break;
            case 'R':
                reals.resize(n);
                fbgetnr(count, reals.data());
                break;
            case 'D':
                doubles.resize(n);
                fbgetnd(count, doubles.data());
                break;
            case 'C':
                chars.resize(n);
                fbgetnc(chars.data(), n);
                break;
            case 'S':
                // Strings are fetched one at a time into the same buffer, whose size is passed as
                // the limit; the text itself is not kept.
                for (int k = 0; k < count; ++k) fbgets(text, sizeof text);
                break;
            // An unknown letter fetches nothing, and the walk goes on with the next run.
            default: break;
        }
    }
}

// The file as a sequential record file: every record, then an append.
void sequential(const std::string& path, std::size_t size) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path, 1, st);
    qrlfuzz::check_status(st, kStatuses, "sequential open");
    if (st == OK) {
        std::size_t records = 0;
        for (;;) {
            fbread_next(unit, st);
            qrlfuzz::check_status(st, kStatuses, "sequential read");
            // The normal end of the file and a damaged record both leave the loop here, as any
            // status but OK does.
            if (st != OK) break;
            // Each record has a 4-byte header.
            qrlfuzz::check(++records * 4 <= size, "more records than the file holds");
            get_values(unit);
        }
        // Typed sequential records by number.
        std::int32_t a = 0;
        float r = 0;
        std::string s;
        int n = 1;
        // One output for each run of the descriptor, in the same order and of the matching type:
        // integer, real, string.
        rw_read(unit, n, "001I 001R 001S ", st, {RwOut(a), RwOut(r), RwOut(s)});
        qrlfuzz::check_status(st, kStatuses, "typed sequential read");
        int length = 0;
        rw_data_length(unit, 1, length);
        fbclose(unit, st);
    }
    // The file is opened afresh for update, after the reading pass has closed its unit.
    unit = 0;
    fbopen_seq(unit, path, 3, st);
    qrlfuzz::check_status(st, kStatuses, "sequential update open");
    if (st == OK) {
        // Starts the new record that the three puts below fill, so it has to come before them.
        fbwrite_next(unit, st);
        qrlfuzz::check_status(st, kStatuses, "sequential append");
        fbputi(7);
        fbputr(1.5f);
        fbputs("zone");
        int n = 0;
        std::int32_t a = 3;
        rw_write(unit, n, "001I ", st, {RwIn(a)});
        fbclose(unit, st);
    }
}

// The file as a direct record file of the layout it declares.
void direct(const std::string& path, std::string_view bytes) {
    // At least one byte of layout must follow the header.
    if (bytes.size() < FB_HEADER_SIZE + 1) return;
    std::string layout(bytes.substr(FB_HEADER_SIZE, FB_DESC_SIZE));
    // Cuts the fixed-width field at its first zero byte, so "12R" followed by zeros becomes three
    // characters. A field that starts with a zero byte gives an empty layout, replaced below by a
    // usable one.
    layout.resize(std::strlen(layout.c_str()));
    if (layout.empty()) layout = "12R";
    for (int mode : {1, 3}) {
        int unit = 0, st = 0;
        fbopen_direct(unit, path, mode, layout, st);
        qrlfuzz::check_status(st, kStatuses, "direct open");
        if (st != OK) continue;
        fb_unit_record* u = fb_unit(unit);
        int count = u->header.count;
        // Bytes left for the numbered records, after the start given in the header and record 0.
        // It is signed because a damaged header can place the start past the end of the file.
        long room = static_cast<long>(bytes.size()) - u->header.records_start - FB_RECORD0_SIZE;
        int read = 0;
        // Runs from record 0 to one past the declared count, so a count of 3 tries 0 to 4. The
        // second limit bounds the time when the header declares a huge count.
        for (int n = 0; n <= count + 1 && n < 5000; ++n) {
            fbread_direct(unit, n, st);
            qrlfuzz::check_status(st, kStatuses, "direct read");
            if (st != OK) break;
            // Record 0 is left out because its size was already taken off the room.
            if (n > 0) ++read;
            get_values(unit);
        }
        // A negative room counts as zero, so then no numbered record may have been read. With 100
        // bytes of room and records of 48, two pass (96) and three fail (144).
        qrlfuzz::check(static_cast<long>(read) * u->record_length <= (room > 0 ? room : 0),
                       "direct records beyond the file");
        if (mode == 3) {
            st = 0;
            fbwrite_direct(unit, count + 1, st);
            qrlfuzz::check_status(st, kStatuses, "direct append");
        }
        fbclose(unit, st);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    const std::string path = in.tmp_file("fuzz.rec");
    sequential(path, size);
    // The update pass of sequential() may have appended to the file, so it is written again from
    // the input; direct() measures its room on those bytes.
    in.tmp_file("fuzz.rec");
    direct(path, in.bytes());
    fb_close_all();
    return 0;
}
