// Floor of the meshthin benchmark: reading the STL file and converting every
// number in it (std::from_chars to double), nothing else.
//
//   meshthin_floor FILE
#include <charconv>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    std::vector<char> buf(1 << 20);
    std::size_t keep = 0;
    double sum = 0;
    long long numbers = 0;
    for (;;) {
        const std::size_t got = std::fread(buf.data() + keep, 1, buf.size() - keep, f);
        const std::size_t end = keep + got;
        const char* p = buf.data();
        const char* e = p + end;
        // Convert whole tokens only: the last one may go on in the next block.
        const char* stop = e;
        if (got > 0) {
            while (stop > p && stop[-1] != ' ' && stop[-1] != '\n') --stop;
        }
        while (p < stop) {
            const char c = *p;
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                double v;
                const auto r = std::from_chars(p, stop, v);
                if (r.ptr != p) {
                    sum += v;
                    ++numbers;
                    p = r.ptr;
                    continue;
                }
            }
            ++p;
        }
        keep = static_cast<std::size_t>(e - stop);
        for (std::size_t i = 0; i < keep; ++i) buf[i] = stop[i];
        if (got == 0) break;
    }
    std::fclose(f);
    std::printf("%lld numbers, sum %g\n", numbers, sum);
    return 0;
}
