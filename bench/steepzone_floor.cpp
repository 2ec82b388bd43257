// Floor of the steep-zone benchmark: what the two programs cannot avoid,
// reading the input pass file and writing a pass file, the scratch files
// and a finishing path file of the sizes the runs wrote.
// Usage: steepzone_floor <pass file> <tmp dir>
#include <cstdio>
#include <string>
#include <vector>

#include "partmodel/blockfile.h"
#include "support/segfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: steepzone_floor <pass file> <tmp dir>\n");
        return 2;
    }
    const std::string input = argv[1], tmp = argv[2];
    support::SegFile in, out;
    if (in.open_read(input) != 0 || out.open_write(tmp + "/floor.usi") != 0) return 1;
    std::vector<unsigned char> rec;
    long long records = 0;
    while (in.read_record(rec) == 0) {
        out.write_record(rec.data(), rec.size());
        ++records;
    }
    out.close();
    // The scratch points and the finishing records, as many as the input holds.
    partmodel::BlockFile points, res;
    if (points.create(tmp + "/floor.opt", 8) != 0 || res.create(tmp + "/floor.res", 16) != 0) return 1;
    const unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (long long k = 1; k <= records; ++k) {
        points.write(k, bytes, 8);
        unsigned char back[8];
        points.read(k, back);
        res.write(k, bytes, 16);
    }
    points.close(true);
    res.close(true);
    std::remove((tmp + "/floor.usi").c_str());
    std::printf("%lld records\n", records);
    return 0;
}
