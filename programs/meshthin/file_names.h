// File names of the simplifier: '\' taken as '/', an existing input found by its
// name ignoring letter case, and the test that two names lead to one file.
#pragma once

#include <cstdio>
#include <string>

namespace meshthin {

// The name with every '\' turned into '/'.
std::string normaliseName(std::string name);

// Name of an existing file: the exact name when it exists, else the first entry of
// its directory (byte order) equal to it ignoring letter case; empty when none.
std::string resolveExisting(const std::string& name);

// Whether both names are the same text or lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace meshthin
