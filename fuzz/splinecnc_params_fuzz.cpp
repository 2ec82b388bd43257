// The translator's parameter file: the eight parameters read from the
// bytes, then the conversion they ask for, in the scratch directory. The
// names a file gives are taken as relative names: an input naming a path
// (with '/' or '\') is passed over, so nothing outside the scratch
// directory is ever written.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "programs/splinecnc/frontend.h"

namespace {
const char kProgram[] = "G01X0Y0Z0F2000\nX1Y0Z0\nX2Y0.5Z0\nX3Y1.5Z0.1\nX4Y3Z0.2\nG01X5Y5Z0F600\nX6Y7Z0\nM30\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qrlfuzz::Input in(data, size);
    if (in.bytes().find_first_of("/\\") != std::string_view::npos) return 0;
    const std::string dir = qrlfuzz::zone().tmp();
    std::vector<char> cwd(4096);
    qrlfuzz::check(getcwd(cwd.data(), cwd.size()) != nullptr && chdir(dir.c_str()) == 0, "chdir");
    qrlfuzz::Input::write(dir + "/prog.std", kProgram);
    std::string params = in.tmp_file("params.txt");
    std::vector<std::string> args = {"splinecnc", "params.txt"};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    int status = splinecnc::runSplinecnc(2, argv);
    qrlfuzz::check_status(status, {0, 255}, "splinecnc");
    qrlfuzz::check(chdir(cwd.data()) == 0, "chdir back");
    return 0;
}
