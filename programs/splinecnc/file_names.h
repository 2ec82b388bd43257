// File names of the translator: the base name of the input program and the
// test that two names lead to one file.
#pragma once

#include <string>

namespace splinecnc {

// The name with every '\' turned into '/'.
std::string normaliseName(std::string name);

// The name without the last '.' of its file-name part and what follows;
// a name whose file-name part holds no '.' is its own base name.
std::string baseName(const std::string& name);

// True when both names are the same text or lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace splinecnc
