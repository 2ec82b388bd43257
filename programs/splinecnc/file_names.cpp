#include "programs/splinecnc/file_names.h"

#include <sys/stat.h>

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
  if (dot == std::string::npos || dot < fileStart) return name;
  return name.substr(0, dot);
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace splinecnc
