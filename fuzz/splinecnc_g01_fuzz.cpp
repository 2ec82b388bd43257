// The translator's G01 reader and the conversion behind it: the bytes as the
// input program, converted in every output format, with block numbering
// and the viewer files in some of them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "programs/splinecnc/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    std::string input = in.tmp_file("prog.std");
    std::string output = qrlfuzz::zone().tmp_path("prog.out");
    for (int format = 1; format <= 7; ++format) {
        std::string f = std::to_string(format);
        const char* numbering = format % 2 ? "1" : "0";
        const char* viewer = format == 4 ? "1" : "0";
        std::vector<std::string> args = {"splinecnc", f, input, output, "2000", "0.02", numbering, viewer, "3"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = splinecnc::runSplinecnc(static_cast<int>(args.size()), argv.data());
        qrlfuzz::check_status(status, {0, 255}, "splinecnc");
    }
    return 0;
}
