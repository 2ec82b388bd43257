// Replay of a fuzz target without libFuzzer: every file of the folders and
// files named on the command line (folders in name order), then the empty
// input. A folder that does not exist is skipped; no input at all fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int replay(const std::string& path) {
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::string> here;
            for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
                if (e.is_regular_file()) here.push_back(e.path().string());
            std::sort(here.begin(), here.end());
            files.insert(files.end(), here.begin(), here.end());
        } else if (std::filesystem::is_regular_file(p, ec)) {
            files.push_back(p.string());
        } else {
            std::fprintf(stderr, "replay: %s skipped (no such file or folder)\n", argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input\n");
        return 1;
    }
    for (const std::string& f : files) replay(f);
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::fprintf(stderr, "replay: %zu inputs and the empty one, no fault\n", files.size());
    return 0;
}
