/*
 * Binds the general in-memory table to the zone store. The subclass tells the table how wide each
 * id's value is and turns changed entries back into store operations, and the free functions
 * forward to the single table instance.
 */
#include "support/zonemem.h"

#include <cstring>

#include "support/status.h"

namespace support {

namespace detail {

// ---- the zone store's table -------------------------------------------------------------------

namespace {

class ZoneMem : public MemTable {
public:
    ZoneMem() : MemTable(zone_store()) {}

protected:
    // Byte width of the numeric ids, 0 for the rest. The cases must agree with the value kinds in
    // the zone store's key table.
    int fixed_size(int id) const override {
        switch (id) {
            case 105:
            case 106:
            case 107:
            case 111:
            case 112: return 4;
            case 109:
            case 110: return 8;
            default: return 0;
        }
    }
    void write_back_put(int& n, int id, const std::string& view) override {
        const int index = id >= 101 && id <= 113 ? id - 100 : store_.numbered();
        // Ids outside 101 to 113 share the numbered slot, so their digits must be set before the
        // key is fetched; 113 works with the digits already in force.
        if (index == store_.numbered() && id != 113) store_.set_digits(id);
        const StoreKey& k = store_.key(index);
        StoreValue v;
        switch (k.kind) {
            // The table keeps raw bytes, so numbers are copied into the member matching their
            // kind; the view must hold 4 bytes, or 8 for a pair.
            case ValueKind::Text: v.text = view; break;
            case ValueKind::Real: std::memcpy(&v.r[0], view.data(), 4); break;
            case ValueKind::Int2: std::memcpy(v.i, view.data(), 8); break;
            default: std::memcpy(&v.i[0], view.data(), 4); break;
        }
        store_.write_value(index, n, v, true);
    }
    void write_back_del(int& n, int id) override {
        const int index = id >= 101 && id <= 113 ? id - 100 : store_.numbered();
        if (index == store_.numbered() && id != 113) store_.set_digits(id);
        store_.delete_key(index, n);
    }
};

}  // namespace

MemTable& zone_mem() {
    // Never destroyed, so the table outlives static destructors at exit.
    static ZoneMem* t = new ZoneMem();
    return *t;
}

}  // namespace detail

void zone_mem_begin(int& status) { status = detail::zone_mem().begin(); }
void zone_mem_end(int& status) { status = detail::zone_mem().end(); }
void zone_mem_free(int& status) { status = detail::zone_mem().free_table(); }
void zone_mem_dump() { detail::zone_mem().dump("zone.inf"); }
int zone_mem_get(int& n, int id, void* buffer, int size) { return detail::zone_mem().get(n, id, buffer, size); }
void zone_mem_fget(int& n, int id, char* text, int length) { detail::zone_mem().fget(n, id, text, length); }
void zone_mem_put(int& n, int id, const void* value, int length) { detail::zone_mem().put(n, id, value, length); }
void zone_mem_del(int& n, int id) { detail::zone_mem().del(n, id); }

}  // namespace support
