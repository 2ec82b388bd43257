// File names of the translator: the base name of the input program and the
// test that two names lead to one file.
#pragma once

#include <cstdio>
#include <string>

namespace splinecnc {

// The name with every '\' turned into '/'.
std::string normaliseName(std::string name);

// The name without the last '.' of its file-name part and what follows;
// a name whose file-name part holds no '.' is its own base name.
std::string baseName(const std::string& name);

// Name of an existing file: the exact name when it exists, else the first
// entry of its directory (byte order) equal to it ignoring letter case;
// empty when there is none.
std::string resolveExisting(const std::string& name);

// fopen for reading of the resolved name; nullptr when there is no file.
std::FILE* openExisting(const std::string& name, const char* mode, std::string* resolved = nullptr);

// True when both names are the same text or lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace splinecnc
