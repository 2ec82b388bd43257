/*
 * Finds existing files from names whose slashes or letter case may differ from those on disk.
 * Names should be normalised first, because the lookup splits the directory from the file at '/'
 * only. Case is ignored just for the last part of the path, and an empty result means nothing
 * matched.
 */
#include "programs/meshthin/file_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace meshthin {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string normaliseName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string resolveExisting(const std::string& name) {
  if (name.empty()) return {};
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return name;
  const std::size_t slash = name.rfind('/');
  // The slash stays with the directory, so "/a.txt" searches "/" and the parts join again without
  // a separator.
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  if (file.empty()) return {};
  std::error_code ec;
  std::string best;
  bool found = false;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // Directory order is unspecified, so among several matches the smallest name in byte order
    // wins: "A.txt" before "a.txt".
    if (equalIgnoringCase(entry, file) && (!found || entry < best)) {
      best = entry;
      found = true;
    }
  }
  if (!found) return {};
  return slash == std::string::npos ? best : dir + best;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa;
  struct stat sb;
  // Links to one file compare equal, but a name that cannot be examined, such as an output not yet
  // created, counts as different.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace meshthin
