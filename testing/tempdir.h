// Test support: the one temporary directory of a test. It is made under
// $TMPDIR when that is set (else /tmp) with a unique name, and removed with
// everything in it when the object goes. A directory that cannot be made
// throws std::runtime_error, so the test fails there and never goes on with
// paths under the root directory.
#pragma once

#include <string>
#include <string_view>

namespace qrltesting {

// Where temporary directories are made: $TMPDIR when set and not empty,
// else /tmp.
std::string temp_root();

// Removes a file or a tree, giving its directories back their owner's rights
// first, so that a test may leave read-only or closed directories behind.
void remove_tree(const std::string& path);

class TempDir {
public:
    // "<temp_root>/<prefix>_XXXXXX".
    explicit TempDir(std::string_view prefix = "qrl");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // "<path>/<name>".
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace qrltesting
