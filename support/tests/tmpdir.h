// The temporary directory of a test (testing/tempdir.h) and small file
// helpers of the support tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "testing/tempdir.h"

namespace support_test {

using qrltesting::remove_tree;
using qrltesting::TempDir;

inline std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

inline bool exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace support_test
