// The zone store zone.inf, each operation opening and closing the store,
// then held open; built with IN_MEMORY, the store loaded into memory,
// worked on there and written back.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "support/status.h"
#include "support/zonemem.h"
#include "support/zonestore.h"

#ifndef IN_MEMORY
#define IN_MEMORY 0
#endif

using namespace support;

namespace {

void check_n(int n, const char* what) { qrlfuzz::check_store_n(n, what); }

// Reads every entry the calculators read, walks the numbered entries, then
// writes, reuses and deletes a few.
void work(std::size_t size) {
    char text[256];
    int n = 0;
    float ec = 0;
    zone_get_ec(n, ec);
    check_n(n, "zone_get_ec");
    for (int id : {31, 32, 33, 101, 105, 110, 112, 113, 7}) {
        n = 0;
        zone_fget_id(n, id, text, 80);
        check_n(n, "zone_fget_id");
        n = 0;
        int got = zone_get_id(n, id, text, sizeof text);
        check_n(n, "zone_get_id");
        qrlfuzz::check(got >= 0 && got <= static_cast<int>(sizeof text), "zone_get_id length");
    }
    // Walk the records of one id: each step must move on.
    n = 0;
    for (std::size_t steps = 0;; ++steps) {
        int before = n;
        zone_find_id(n, 31);
        check_n(n, "zone_find_id");
        if (n <= 0) break;
        qrlfuzz::check(n > before, "find does not move on");
        qrlfuzz::check(steps <= size, "more records found than the file holds");
        int room = 0;
        int m = n;
        zone_record_size(m, room);
    }
    n = 0;
    zone_fput_id(n, 31, "2.5 gap of the zone", 19);
    check_n(n, "zone_fput_id");
    n = -1;
    zone_put_pj(n, "a project name longer than its first room of eighty characters, for a record of 160");
    check_n(n, "zone_put_pj reuse");
    int v1 = 4, v2 = 5;
    n = 0;
    zone_put_cb(n, v1, v2);
    n = 0;
    zone_get_cb(n, v1, v2);
    check_n(n, "zone_get_cb");
    n = 0;
    zone_del_id(n, 32);
    check_n(n, "zone_del_id");
    n = 0;
    zone_get_su(n, text, sizeof text);
    check_n(n, "zone_get_su");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    in.zone_file("zone.inf");
    bool stopped = qrlfuzz::run([&] {
        int st = 0;
        if (IN_MEMORY) {
            zone_mem_begin(st);
            check_n(st, "zone_mem_begin");
            if (st == 0) {
                work(size);
                zone_mem_dump();
                zone_mem_end(st);
                check_n(st, "zone_mem_end");
            }
        } else {
            work(size);
            in.zone_file("zone.inf");
            zone_open(st);
            check_n(st, "zone_open");
            work(size);
            zone_close(st);
        }
    });
    if (stopped) qrlfuzz::check_stop();
    int st = 0;
    zone_mem_free(st);
    zone_close(st);
    qrlfuzz::release_all();
    return 0;
}
