/*
 * Keeps a part's entities as numbered records in a main file, with their points, grids and boxes
 * in secondary files that entity fields point into. The field functions go through lirecb and
 * ecrecb, which open the main file on first use, while gbpiece holds the units, open flags and
 * record counts they share. The mode has to be chosen with modbase before the first access, since
 * a file keeps the access it was opened with. A list is built by debbsec, then ajbsec for its
 * points, then majbsec to save the new length.
 */
#include "partmodel/partbase.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "partmodel/transfo.h"
#include "partmodel/zonetext.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/fields.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/recunits.h"
#include "support/status.h"
#include "support/zonestore.h"

namespace partmodel {

PartBaseState gbpiece;

namespace {

// Indexed by id - 8, so the order must follow the base ids 8 to 12.
const char* const kSecNames[5] = {"$QRLZONE/basevisu.bas", "$QRLZONE/baseusib.bas", "$QRLZONE/baseusis.bas",
                                  "$QRLZONE/baseface.bas", "$QRLZONE/basedim.bas"};

bool valid_sec(int id) { return id >= 8 && id <= 12; }
// There is no range check here: callers test valid_sec first, or an id such as 7 would index
// before the array.
PartBaseState::Secondary& sec(int id) { return gbpiece.sec[id - 8]; }

std::string expanded(const char* name) {
    std::string s(name);
    support::exppath_c(s, 256);
    return s;
}

// A real of a record truncated to an integer; values beyond the int range
// (a damaged or blank field) are held at its ends instead of overflowing.
int trunc_int(double v) {
    // The range tests come before the cast because converting a NaN or an out-of-range double to
    // int is undefined in C++.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

int round_int(float v) { return trunc_int(std::round(static_cast<double>(v))); }

// rec is filled only when the record was reached, so after a failure the caller's buffer keeps
// what it held before.
void read_rec(int unit, int n, float* rec, int count, int& status) {
    int st = 0;
    support::fbread_direct(unit, n, st);
    if (st == 0) support::fbgetnr(count, rec);
    status = st;
}

void write_rec(int unit, int n, const float* rec, int count, int& status) {
    int st = 0;
    support::fbwrite_direct(unit, n, st);
    if (st == 0) support::fbputnr(count, rec);
    status = st;
}

// Record 1 of the main base, read for an update of some of its fields.
bool read_header(float* rec) {
    int st = 0;
    lirecb(1, rec, st);
    return st == 0;
}

// Integer field k of a record; field 10 is split with field 12.
int int_field(const float* rec, int k) { return k == 10 ? rel2ent(rec[9], rec[11]) : round_int(rec[k - 1]); }

// Stores an integer in field k of record n (field 10 split with field 12).
void store_int_field(int n, int k, int value, int& status) {
    // The whole record is read, changed in one field and written back, which keeps its other
    // fields. Both halves of field 10 go out in the same write, so a reader does not meet a new
    // first half with an old second one.
    float rec[PB_FIELDS];
    lirecb(n, rec, status);
    if (status != 0) return;
    if (k == 10) {
        ent2rel(value, rec[9], rec[11]);
    } else {
        rec[k - 1] = static_cast<float>(value);
    }
    ecrecb(n, rec, status);
}

// Stores the last record number of base id in record 1.
void store_sec_count(int id, int value) {
    int st = 0;
    store_int_field(1, id, value, st);
}

// Opens the direct file of a base: an existing one read only (mode 1) or
// for update, a missing one created unless the mode is read only (status
// 1). created tells which; unit and open are set only on success.
int open_base_file(const std::string& path, const char* layout, int& unit, bool& open, bool& created) {
    // The existence test has to precede the open, because opening with how = 2 creates the file
    // and the caller must know whether to initialise it.
    created = !support::file_exists(path);
    int how = 2;
    if (!created) {
        how = gbpiece.mode == 1 ? 1 : 3;
    } else if (gbpiece.mode == 1) {
        return 1;
    }
    int u = 0;
    int st = 0;
    support::wfbopend(u, path, how, layout, st);
    if (st != 0) return st;
    unit = u;
    open = true;
    return 0;
}

// Records a direct base holds: the count of its header, but never more than
// the size of its file leaves room for.
int records_held(int unit) {
    const support::fb_unit_record* u = support::fb_unit(unit);
    if (!u || !u->stream || u->record_length <= 0) return 0;
    struct stat st;
    if (::fstat(::fileno(u->stream), &st) != 0) return 0;
    // The space after the header area and record 0 is divided by the record length, so a partly
    // written last record is not counted. With a header count of 500 and room for 320 records, the
    // result is 320.
    const long long room =
        (static_cast<long long>(st.st_size) - u->header.records_start - support::FB_RECORD0_SIZE) / u->record_length;
    const long long held = std::min<long long>(u->header.count, room);
    return held < 0 ? 0 : static_cast<int>(held);
}

// Closing a file that is not open does nothing, so the closing functions can be called at any
// time. The record counts stay in gbpiece and are worked out again by the next open.
void close_base_file(int& unit, bool& open) {
    if (!open) return;
    int st = 0;
    support::fbclose(unit, st);
    open = false;
    unit = 0;
}

// Main base open (opened on first use) and record n within it.
bool main_record_ready(int n, int& status) {
    status = 0;
    if (!gbpiece.open) {
        ouvbase(status);
        if (status != 0) return false;
    }
    // Only records already counted can be reached this way. A new one has to come from crentite,
    // which raises the count.
    if (n > gbpiece.count) {
        status = 1;
        return false;
    }
    return true;
}

// Secondary base id open (opened on first use).
bool sec_ready(int id, int& status) {
    status = 0;
    if (!sec(id).open) {
        ouvbsec(id, status);
        if (status != 0) return false;
    }
    return true;
}

// A list base (8 to 11), open.
bool list_base_ready(int id, int& status) {
    // Base 12 is refused because its records have six fields and are addressed by entity number,
    // not appended as lists.
    if (!valid_sec(id) || id == 12) {
        status = 1;
        return false;
    }
    return sec_ready(id, status);
}

// Calls visit(n, rec) for each entity record of the main base in turn
// until a record cannot be read or visit returns false; rec may be changed.
template <typename Visit>
void for_each_entity(Visit visit) {
    float head[PB_FIELDS];
    int st = 0;
    // Reading record 1 also opens the base if needed, and its first field gives the last record
    // number. A visitor that changes rec must call ecrecb itself to keep the change.
    lirecb(1, head, st);
    if (st != 0) return;
    int count = round_int(head[0]);
    for (int n = PB_FIRST_ENTITY; n <= count; ++n) {
        float rec[PB_FIELDS];
        lirecb(n, rec, st);
        if (st != 0 || !visit(n, rec)) return;
    }
}

}  // namespace

void ent2rel(int v, float& first, float& second) {
    // A float holds integers exactly only up to 16,777,216, so large record numbers are split. For
    // example 5,000,123 becomes (-5000, 123), and the negative first half is what tells rel2ent to
    // join the two: 5000 * 1000 + 123.
    if (v < PB_SPLIT_LIMIT) {
        first = static_cast<float>(v);
        second = 0.0f;
    } else {
        first = -static_cast<float>(v / 1000);
        second = static_cast<float>(v % 1000);
    }
}

int rel2ent(float first, float second) {
    if (first >= 0.0f) return trunc_int(first);
    // The sum is formed in double and held to the int range by trunc_int, so damaged halves cannot
    // overflow an int multiplication.
    return trunc_int(static_cast<double>(trunc_int(-static_cast<double>(first))) * 1000.0 +
                     static_cast<double>(trunc_int(second)));
}

// Only stores the mode. A base that is already open keeps its access until it is closed and opened
// again.
void modbase(int mode) { gbpiece.mode = mode; }

void ouvbase(int& status) {
    status = 0;
    if (gbpiece.open) return;
    bool created = false;
    int st = open_base_file(expanded("$QRLZONE/basepart.bas"), "12R", gbpiece.unit, gbpiece.open, created);
    if (st != 0) {
        status = st;
        return;
    }
    const int unit = gbpiece.unit;
    if (!created) {
        float rec[PB_FIELDS];
        // read_rec is used instead of lirecb because the count is not known yet, and lirecb would
        // test the record number against a stale one.
        read_rec(unit, 1, rec, PB_FIELDS, st);
        if (st != 0) {
            fermbp();
            status = st;
            return;
        }
        gbpiece.count = round_int(rec[0]);
    } else {
        float zero[PB_FIELDS] = {};
        // Records 1 to 9 are reserved ahead of the first entity at 10. They are written as zeros
        // first, and record 1 gets its count of 9 only once all nine exist.
        for (int r = 1; r <= 9 && st == 0; ++r) write_rec(unit, r, zero, PB_FIELDS, st);
        zero[0] = 9.0f;
        if (st == 0) write_rec(unit, 1, zero, PB_FIELDS, st);
        if (st != 0) {
            fermbp();
            status = st;
            return;
        }
        gbpiece.count = 9;
    }
    // The type counts are rebuilt from the records themselves, not taken from fields 2 and 3 of
    // record 1.
    gbpiece.ntype1 = gbpiece.ntype2 = 0;
    for (int r = PB_FIRST_ENTITY; r <= gbpiece.count; ++r) {
        float rec[PB_FIELDS];
        read_rec(gbpiece.unit, r, rec, PB_FIELDS, st);
        if (st != 0) {
            // A count beyond the records held: the base is damaged and is
            // not left open as if it had been read.
            fermbp();
            status = st;
            return;
        }
        int type = round_int(rec[0]);
        if (type == 1) ++gbpiece.ntype1;
        if (type == 2) ++gbpiece.ntype2;
    }
}

void crentite(int type, int& number, int& status) {
    // Preset for the unknown type exit; the later exits replace it.
    status = 1;
    if (!gbpiece.open) {
        modbase(3);
        int st = 0;
        ouvbase(st);
        if (st != 0) {
            status = st;
            return;
        }
    }
    if (type != 1 && type != 2) {
        support::console_line("Unknown entity type");
        return;
    }
    int st = 0;
    float rec[PB_FIELDS] = {};
    rec[0] = static_cast<float>(type);
    // The record is written before the count is raised, so a failed write leaves the base as it
    // was counted. ecrecb cannot be used here, since it refuses a number above the count.
    int n = gbpiece.count + 1;
    write_rec(gbpiece.unit, n, rec, PB_FIELDS, st);
    if (st != 0) {
        status = st;
        return;
    }
    gbpiece.count = n;
    if (type == 1) {
        ++gbpiece.ntype1;
    } else {
        ++gbpiece.ntype2;
    }
    float head[PB_FIELDS];
    // Record 1 is read back before its first three fields change because fields 8 to 12 hold the
    // last record numbers of the list bases, which must survive.
    if (!read_header(head)) {
        status = support::ERR_READ;
        return;
    }
    head[0] = static_cast<float>(gbpiece.count);
    head[1] = static_cast<float>(gbpiece.ntype1);
    head[2] = static_cast<float>(gbpiece.ntype2);
    ecrecb(1, head, st);
    number = n;
    status = st;
}

// The record number equals the entity number; the call's other effect is to open the base.
void nument(int n, int& record, int& status) {
    status = 0;
    if (!gbpiece.open) ouvbase(status);
    record = n;
}

void lirecb(int n, float* rec, int& status) {
    if (!main_record_ready(n, status)) return;
    read_rec(gbpiece.unit, n, rec, PB_FIELDS, status);
}

void ecrecb(int n, const float* rec, int& status) {
    if (!main_record_ready(n, status)) return;
    write_rec(gbpiece.unit, n, rec, PB_FIELDS, status);
}

void lichamp(int n, int k, int& ivalue, float& rvalue, int& status) {
    float rec[PB_FIELDS];
    lirecb(n, rec, status);
    // A field number outside 1 to 12 leaves both outputs untouched and the status at 0, so callers
    // should give them a value first.
    if (status != 0 || k < 1 || k > PB_FIELDS) return;
    ivalue = int_field(rec, k);
    rvalue = k == 10 ? 0.0f : rec[k - 1];
}

void ecchamp(int n, int k, float value, int& status) {
    float rec[PB_FIELDS];
    lirecb(n, rec, status);
    if (status != 0 || k < 1 || k > PB_FIELDS) return;
    rec[k - 1] = value;
    ecrecb(n, rec, status);
}

// Stores the two halves as given, without splitting; a caller holding an integer gets them from
// ent2rel.
void ecch1012(int n, float first, float second, int& status) {
    float rec[PB_FIELDS];
    lirecb(n, rec, status);
    if (status != 0) return;
    rec[9] = first;
    rec[11] = second;
    ecrecb(n, rec, status);
}

namespace {
void get_int_field(int n, int k, int& v, int& status) {
    float r = 0;
    lichamp(n, k, v, r, status);
}
}  // namespace

void lich3(int n, int& v, int& status) { get_int_field(n, 3, v, status); }
void lich4(int n, int& v, int& status) { get_int_field(n, 4, v, status); }
void lich5(int n, int& v, int& status) { get_int_field(n, 5, v, status); }
void lich6(int n, int& v, int& status) { get_int_field(n, 6, v, status); }
void lich7(int n, float& v, int& status) {
    int i = 0;
    lichamp(n, 7, i, v, status);
}
void lich8(int n, int& v, int& status) { get_int_field(n, 8, v, status); }
void lich9(int n, int& v, int& status) { get_int_field(n, 9, v, status); }
void lich10(int n, int& v, int& status) { get_int_field(n, 10, v, status); }
void lich11(int n, int& v, int& status) { get_int_field(n, 11, v, status); }
void ecch3(int n, int v, int& status) { ecchamp(n, 3, static_cast<float>(v), status); }
void ecch4(int n, int v, int& status) { ecchamp(n, 4, static_cast<float>(v), status); }
void ecch5(int n, int v, int& status) { ecchamp(n, 5, static_cast<float>(v), status); }
void ecch6(int n, int v, int& status) { ecchamp(n, 6, static_cast<float>(v), status); }
void ecch7(int n, float v, int& status) { ecchamp(n, 7, v, status); }

// ---- secondary bases ---------------------------------------------------------

void ouvbsec(int id, int& status) {
    status = 0;
    if (!valid_sec(id)) {
        status = 1;
        return;
    }
    auto& s = sec(id);
    if (s.open) return;
    bool created = false;
    int st = open_base_file(expanded(kSecNames[id - 8]), id == 12 ? " 6R" : " 3R", s.unit, s.open, created);
    if (st != 0) {
        status = st;
        return;
    }
    if (id == 12) return;
    if (!created) {
        float head[PB_FIELDS];
        // Field id of record 1 is the last record number of base id, so base 9 uses field 9, and
        // base 10 uses fields 10 and 12 joined. This read opens the main base if it is closed.
        s.last = read_header(head) ? int_field(head, id) : 0;
        // A last record beyond the base's own records is damage, not a place
        // to append from: the base holds what it holds.
        const int held = records_held(s.unit);
        if (s.last > held) s.last = held;
        if (s.last < 0) s.last = 0;
        if (gbpiece.mode == 1) return;
        float p[3] = {0, 0, 0};
        bool marker = false;
        // A base open for update must end with a marker, so that the last list has an end before
        // anything is appended. If the last record is no marker, or the base is empty, one is
        // added below.
        if (s.last >= 1) {
            read_rec(s.unit, s.last, p, 3, st);
            marker = st == 0 && p[0] == PB_MARKER;
        }
        if (marker) return;
    } else {
        s.last = 0;
    }
    // ajbsec finds the base already open at this point, so it does not come back into this
    // function. majbsec then saves the length that includes the marker.
    ajbsec(id, PB_MARKER, PB_MARKER, PB_MARKER);
    majbsec(id);
}

void nbbsec(int id, int& count) { count = valid_sec(id) && id != 12 ? sec(id).last : 0; }

// The new number exists only in memory until majbsec writes it to record 1; an unsaved one is lost
// when the base is reopened.
void incbsec(int id, int& count) {
    if (!valid_sec(id) || id == 12) {
        count = 0;
        return;
    }
    count = ++sec(id).last;
}

void unibsec(int id, int& unit) { unit = valid_sec(id) ? sec(id).unit : 0; }

void ajbsec(int id, float x, float y, float z) {
    int st = 0;
    if (!list_base_ready(id, st)) return;
    int n = 0;
    // The number is claimed before the write, so the first point of an empty base goes to record
    // 1.
    incbsec(id, n);
    float p[3] = {x, y, z};
    write_rec(sec(id).unit, n, p, 3, st);
}

void debbsec(int n, int id, int& status) {
    if (!list_base_ready(id, status)) return;
    // The marker also ends the list before it. With last at 41 the marker becomes record 42 and
    // field id of entity n is set to 43, where the next ajbsec will write. No other list may be
    // started in this base until the points are added.
    ajbsec(id, PB_MARKER, PB_MARKER, PB_MARKER);
    store_int_field(n, id, sec(id).last + 1, status);
}

void majbsec(int id) {
    if (!valid_sec(id) || id == 12) return;
    store_sec_count(id, sec(id).last);
}

void libsec3(int id, int n, float& x, float& y, float& z, int& status) {
    if (!list_base_ready(id, status)) return;
    // Zeros are returned when the record cannot be read, but x, y and z stay untouched when the
    // base cannot be opened.
    float p[3] = {0, 0, 0};
    read_rec(sec(id).unit, n, p, 3, status);
    x = p[0];
    y = p[1];
    z = p[2];
}

void lidim(int n, float* box, int& status) {
    if (!sec_ready(12, status)) return;
    read_rec(sec(12).unit, n, box, 6, status);
}

void ecdim(int n, const float* box, int& status) {
    if (!sec_ready(12, status)) return;
    // A first value beyond 90000 in size means the box holds no real extent. Field 3 of the entity
    // is then set to 2, which takes it out of the box functions, as they accept only 1. The box is
    // still written.
    if (std::fabs(box[0]) > 90000.0f) {
        int st = 0;
        ecch3(n, 2, st);
    }
    write_rec(sec(12).unit, n, box, 6, status);
}

void fermbsec(int id) {
    if (!valid_sec(id)) return;
    close_base_file(sec(id).unit, sec(id).open);
}

void fermbp() { close_base_file(gbpiece.unit, gbpiece.open); }

void fermbase() {
    for (int id = 8; id <= 12; ++id) fermbsec(id);
    fermbp();
}

// ---- boxes and groups ------------------------------------------------------------

void boitpiece(int mode, float* box) {
    // Each pair starts inverted, minimum above maximum, so the first point sets both. A part with
    // no usable entity returns these values, and callers can recognise it by that.
    float b[6] = {999999.0f, -999999.0f, 999999.0f, -999999.0f, 999999.0f, -999999.0f};
    for_each_entity([&](int n, const float* rec) {
        // Returning true skips this entity and goes on, while false ends the whole walk. An entity
        // counts only if field 3 is 1 and field 8 points to a list; mode 1 also leaves out those
        // with 3 in field 6.
        if (round_int(rec[2]) != 1 || rec[7] == 0.0f) return true;
        if (mode == 1 && round_int(rec[5]) == 3) return true;
        float dim[6];
        int st = 0;
        lidim(n, dim, st);
        // An unreadable box ends the walk, and the result then covers only the entities before it.
        if (st != 0) return false;
        if (std::fabs(dim[0]) > 90000.0f) return true;
        float t[6];
        boitrep(dim, t, 1);
        // Two opposite corners are enough to widen the result: elements 0, 2 and 4 are the minima,
        // 1, 3 and 5 the maxima.
        boitmaj(b, t[0], t[2], t[4]);
        boitmaj(b, t[1], t[3], t[5]);
        return true;
    });
    std::memcpy(box, b, sizeof b);
    fermbp();
    fermbsec(12);
}

void zpiece(float& zmin, float& zmax) {
    zmin = 99999.0f;
    zmax = -99999.0f;
    for_each_entity([&](int, const float* rec) {
        // Entities with 3 in field 6 are left out here whatever the caller wants, unlike in
        // boitpiece, where the mode decides. With nothing left, zmin stays above zmax.
        if (round_int(rec[2]) != 1 || round_int(rec[5]) == 3 || rec[7] == 0.0f) return true;
        if (rec[6] < zmin) zmin = rec[6];
        if (rec[6] > zmax) zmax = rec[6];
        return true;
    });
}

namespace {

void group_set(int group, int field, float value) {
    // Must come before the walk, which may open the base and would otherwise do so read only.
    modbase(3);
    for_each_entity([&](int n, float* rec) {
        // The group is the thousands part of field 5: 12034 belongs to group 12, and values below
        // 1000 to group 0.
        if (round_int(rec[4]) / 1000 != group) return true;
        rec[field - 1] = value;
        int st = 0;
        ecrecb(n, rec, st);
        return true;
    });
    fermbsec(12);
}

}  // namespace

void grpch7(int group, float value) { group_set(group, 7, value); }
void grpch3(int group, int value) { group_set(group, 3, static_cast<float>(value)); }
void grpch3_off(int group) { grpch3(group, 3); }
void grpch3_on(int group) { grpch3(group, 1); }

// ---- zone entry 32 ----------------------------------------------------------------

void lizone32(int& a, int& b, int& c, int& d) {
    char text[80];
    int n = 0;
    support::zone_fget_id(n, 32, text, sizeof text);
    // Tested before any record is read, since lirecb in update mode would create a missing base.
    bool base = support::file_exists(expanded("$QRLZONE/basepart.bas"));
    float rec2[PB_FIELDS] = {};
    bool have_rec2 = false;
    if (base) {
        int st = 0;
        lirecb(2, rec2, st);
        have_rec2 = st == 0;
    }
    bool defaults = false;
    if (n > 0) {
        std::int32_t v[5] = {a, b, c, d, 100};
        support::StringLines src(std::string(text, sizeof text));
        int st = support::free_read(src, {support::item(v[0]), support::item(v[1]), support::item(v[2]),
                                          support::item(v[3]), support::item(v[4])});
        if (st != 0) {
            // A line with fewer than five values is tried again for three, from a fresh source
            // because the first read has used up the other. The last two then become 3000 and 100.
            support::StringLines again(std::string(text, sizeof text));
            std::int32_t w[3] = {a, b, c};
            st = support::free_read(again, {support::item(w[0]), support::item(w[1]), support::item(w[2])});
            v[0] = w[0];
            v[1] = w[1];
            v[2] = w[2];
            v[3] = 3000;
            v[4] = 100;
        }
        if (st != 0 || !base) {
            // Fewer than three readable values, or no main base: defaults.
            defaults = true;
        } else {
            a = v[0];
            b = v[1];
            c = v[2];
            d = v[3];
            if (have_rec2) {
                // The zone entry is checked against the copy eczone32 keeps in record 2, and a
                // value that differs is replaced. The comparison is made in float because the
                // record stores floats: 16777217 is held as 16777216 and still matches after the
                // same cast.
                if (static_cast<float>(a) != rec2[0]) a = 100000;
                if (static_cast<float>(b) != rec2[1]) b = 100000;
                if (static_cast<float>(c) != rec2[2]) c = 0;
                if (static_cast<float>(d) != rec2[3]) d = 0;
            }
        }
    } else if (base && have_rec2 && rec2[0] != 0.0f) {
        // Without a zone entry but with a filled record 2, a and b keep the values the caller
        // passed in.
        c = 0;
        d = 0;
    } else {
        defaults = true;
    }
    if (defaults) {
        a = 0;
        b = 0;
        c = 200;
        d = 3000;
    }
}

void eczone32(int a, int b, int c, int d) {
    // Five fields of width 10 give the 50 characters passed on below.
    std::string text = support::field_int(a, 10) + support::field_int(b, 10) + support::field_int(c, 10) +
                       support::field_int(d, 10) + support::field_int(100, 10);
    replace_zone_text(32, text, 50);
    // Without this a closed base would be opened in the current mode, which starts as read only
    // and would not take the write.
    if (!gbpiece.open) modbase(3);
    float rec[PB_FIELDS] = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d),
                            100.0f};
    int st = 0;
    ecrecb(2, rec, st);
}

// ---- visible box ------------------------------------------------------------------

namespace {

// Such points are gaps in a list or grid, not its end: they are left out of the box but still take
// up a record. y is not tested.
bool placeholder(float x, float z) { return x >= 90000.0f || z >= 90000.0f; }

void widen_calc(float* box, float x, float y, float z) {
    float cx, cy, cz;
    ptversc(x, y, z, cx, cy, cz, 1);
    boitmaj(box, cx, cy, cz);
}

// Reads record r of secondary base id and moves r on. A record number that
// cannot be moved on (an index field of 2^31 or more, held at INT_MAX) is a
// damaged record: nothing is read.
bool read_next(int id, int& r, float& x, float& y, float& z) {
    // A first record of 0 means that the entity has no list, so the walkers end at once without a
    // test of their own.
    if (r <= 0 || r == INT_MAX) return false;
    int st = 0;
    libsec3(id, r, x, y, z, st);
    ++r;
    return st == 0;
}

// Points of the list of an entity in base 8 from record first.
void widen_list(float* box, int first) {
    int r = first;
    float x, y, z;
    // The marker test can be exact because 99998 has an exact float value. A failed read also ends
    // the list.
    while (read_next(8, r, x, y, z) && x != PB_MARKER)
        if (!placeholder(x, z)) widen_calc(box, x, y, z);
}

// Blocks of an entity in base 11 from record first.
void widen_blocks(float* box, int first) {
    int r = first;
    for (;;) {
        float x, y, z;
        if (!read_next(11, r, x, y, z)) return;
        int type = trunc_int(x);
        if (type == 99998) return;
        if (type == 1) {
            if (!read_next(11, r, x, y, z)) return;
            // The record after a type 1 gives the two grid dimensions, so 3 and 4 mean that 12
            // points follow. The product is taken in long long because two large ints would
            // overflow.
            long long points = static_cast<long long>(trunc_int(x)) * trunc_int(y);
            for (long long i = 0; i < points; ++i) {
                if (!read_next(11, r, x, y, z)) return;
                if (!placeholder(x, z)) widen_calc(box, x, y, z);
            }
        } else {
            // Any other type is a series of runs, each a count followed by that many points, and a
            // count of 0 or less closes the block. Counts 5, 2, 0 therefore take up 3 + 7 = 10
            // records.
            for (;;) {
                if (!read_next(11, r, x, y, z)) return;
                int count = trunc_int(x);
                if (count <= 0) break;
                for (int i = 0; i < count; ++i) {
                    if (!read_next(11, r, x, y, z)) return;
                    if (!placeholder(x, z)) widen_calc(box, x, y, z);
                }
            }
        }
    }
}

void widen_entity(float* box, const float* rec) {
    // Field 8 points into base 8 and field 11 into base 11, as debbsec stored them.
    widen_list(box, trunc_int(rec[7]));
    widen_blocks(box, trunc_int(rec[10]));
}

}  // namespace

void boitvue(int mode, float* box) {
    float b[6] = {9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f};
    // The box is built from the points themselves instead of the stored boxes of base 12, which is
    // slower but does not depend on ecdim having been called.
    for_each_entity([&](int, const float* rec) {
        if (trunc_int(rec[2]) != 1) return true;
        if (mode == 1 && round_int(rec[5]) == 3) return true;
        widen_entity(b, rec);
        return true;
    });
    std::memcpy(box, b, sizeof b);
    fermbase();
}

void boitvue1(int n, float* box) {
    float b[6] = {9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f, 9999999.0f, -9999999.0f};
    float rec[PB_FIELDS];
    int st = 0;
    lirecb(n, rec, st);
    // Field 6 is not looked at for a single entity. One that is unreadable or has another value in
    // field 3 gives the inverted start box.
    if (st == 0 && trunc_int(rec[2]) == 1) widen_entity(b, rec);
    std::memcpy(box, b, sizeof b);
    fermbase();
}

void partbase_reset_for_tests() {
    // The files are closed first, because the fresh state no longer knows their units.
    fermbase();
    gbpiece = PartBaseState{};
}

}  // namespace partmodel
