/*
 * Tidies file names and opens existing files without regard to letter case. The searches look for
 * '/' alone, so names should pass through normaliseName first. openExisting relies on
 * resolveExisting and can hand back the path it really opened, which is the one to give to
 * sameFile.
 */
#include "programs/splinecnc/file_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace splinecnc {

std::string normaliseName(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::string baseName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  // A '.' left of the file-name part belongs to a directory: "v1.2/part" stays whole, while
  // "v1.2/part.std" becomes "v1.2/part".
  if (dot == std::string::npos || dot < fileStart) return name;
  return name.substr(0, dot);
}

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string resolveExisting(const std::string& name) {
  struct stat st;
  if (name.empty()) return {};
  if (::stat(name.c_str(), &st) == 0) return name;
  size_t slash = name.rfind('/');
  // The slash stays on dir, so dir + best needs no separator and a file in "/" keeps its root.
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  std::error_code ec;
  std::string best;
  bool found = false;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Directory order is unspecified, so the smallest match is kept to make the choice repeatable.
    if (equalIgnoringCase(entry, file) && (!found || entry < best)) {
      best = entry;
      found = true;
    }
  }
  if (!found) return {};
  return slash == std::string::npos ? best : dir + best;
}

std::FILE* openExisting(const std::string& name, const char* mode, std::string* resolved) {
  std::string path = resolveExisting(name);
  if (path.empty()) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), mode);
  struct stat st;
  // fopen can succeed on a directory in a read mode, so the open stream itself is examined.
  if (f && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  if (f && resolved) *resolved = path;
  return f;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so links and different spellings of one path are
  // recognised.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace splinecnc
