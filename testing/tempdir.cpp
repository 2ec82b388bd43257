/*
 * Makes a uniquely named directory under the temporary root and deletes its tree on destruction.
 * The constructor stores the path only after mkdtemp succeeds, so a throw leaves nothing to
 * remove. remove_tree ignores file system errors.
 */
#include "testing/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qrltesting {

std::string temp_root() {
    const char* t = std::getenv("TMPDIR");
    std::string root = t && *t ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

void remove_tree(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    // symlink_status doesn't follow links, so a link to a directory is itself removed and its
    // target stays.
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        std::vector<fs::path> entries;
        // Entries are listed before deletion so that the directory doesn't change under the
        // iterator.
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        for (const fs::path& e : entries) remove_tree(e.string());
    }
    fs::remove(p, ec);
}

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = temp_root() + "/" + std::string(prefix) + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
    path_ = buf.data();
}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

}  // namespace qrltesting
