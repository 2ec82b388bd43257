// The journal outil1.inf of a tool path, each operation opening and
// closing it, then held open; built with IN_MEMORY, loaded into memory,
// worked on there and written back.
#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "support/journal.h"
#include "support/status.h"

#ifndef IN_MEMORY
// A build that does not set it gets the variant working on the file. The value is tested by a
// plain if, so both branches are compiled either way.
#define IN_MEMORY 0
#endif

using namespace support;

namespace {

void check_n(int n, const char* what) { qrlfuzz::check_store_n(n, what); }

constexpr int N = 1;

// Runs the journal calls in one fixed order, reads first and then writes and deletions. n goes in
// as a starting point and comes back as a record number or a status, so it is set again before
// each separate call.
void work(std::size_t size) {
    char text[256];
    int n = 0;
    for (int id : {41, 101, 102, 103, 104, 105, 106, 7}) {
        n = 0;
        journal_fget_id(N, n, id, text, 40);
        check_n(n, "journal_fget_id");
        n = 0;
        int got = journal_get_id(N, n, id, text, sizeof text);
        check_n(n, "journal_get_id");
        qrlfuzz::check(got >= 0 && got <= static_cast<int>(sizeof text), "journal_get_id length");
    }
    n = 0;
    float x, y, zmax, zmin;
    int type;
    // n is not reset inside the loop: each read goes on from the record the last one gave. It must
    // grow strictly, otherwise a damaged file could keep the loop running, and the number of steps
    // is bounded by the input size as well.
    for (std::size_t steps = 0;; ++steps) {
        int before = n;
        journal_get_pp(N, n, x, y, zmax, zmin, type);
        check_n(n, "journal_get_pp");
        if (n <= 0) break;
        qrlfuzz::check(n > before, "read does not move on");
        qrlfuzz::check(steps <= size, "more records read than the file holds");
    }
    n = 0;
    for (std::size_t steps = 0;; ++steps) {
        int before = n;
        journal_find_id(N, n, 41);
        check_n(n, "journal_find_id");
        if (n <= 0) break;
        qrlfuzz::check(n > before, "find does not move on");
        qrlfuzz::check(steps <= size, "more records found than the file holds");
    }
    n = 0;
    journal_fput_id(N, n, 41, "    12.5000", 11);
    check_n(n, "journal_fput_id");
    n = -1;
    journal_put_pp(N, n, 1, 2, 3, 4, 5);
    check_n(n, "journal_put_pp");
    n = 0;
    journal_put_ip(N, n, "an IP text");
    int a = 0, b = 0;
    n = 0;
    journal_get_co(N, n, a, b);
    check_n(n, "journal_get_co");
    n = 0;
    journal_del_ip(N, n);
    check_n(n, "journal_del_ip");
    n = 2;
    journal_clear(N, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    in.zone_file("outil1.inf");
    bool stopped = qrlfuzz::run([&] {
        int st = 0;
        if (IN_MEMORY) {
            journal_mem_begin(N, st);
            check_n(st, "journal_mem_begin");
            // The journal is worked on, dumped and ended only if loading gave 0; a file that
            // cannot be loaded is a valid outcome.
            if (st == 0) {
                work(size);
                journal_mem_dump();
                journal_mem_end(st);
                check_n(st, "journal_mem_end");
            }
        } else {
            work(size);
            // The first pass has written to the journal, so the input is put back and the pass
            // with the journal held open starts from the same bytes.
            in.zone_file("outil1.inf");
            journal_open(N, st);
            check_n(st, "journal_open");
            work(size);
            journal_close(st);
        }
    });
    if (stopped) qrlfuzz::check_stop();
    // A stop leaves the lambda before its closing calls, so both forms are released here whichever
    // one was in use. The statuses are not checked, as there may be nothing left to release.
    int st = 0;
    journal_mem_free(st);
    journal_close(st);
    qrlfuzz::release_all();
    return 0;
}
