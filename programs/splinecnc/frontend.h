// Translator front end: banner and help, the three ways of getting the
// eight parameters (dialogue, command line, parameter file), the
// conversion and the end report.
#pragma once

#include <cstdio>
#include <string>

#include "programs/splinecnc/gcode_reader.h"
#include "programs/splinecnc/translator.h"

namespace splinecnc {

enum class ModeResult { Convert, Quit, Failed };

struct Session {
  Translator tr;
  std::FILE* input = nullptr;
  G01Reader reader;
  std::string inputName, outputName, base;
  std::string inputPath;  // the input as opened (its name may differ in case)
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

void printBanner();
void printHelp();
// Prints the format line and selects the writers; false outside 1 .. 7.
bool selectFormat(Session& s, int number);

ModeResult runInteractive(Session& s);
ModeResult runCommandLine(Session& s, char** p);
ModeResult runParameterFile(Session& s, const char* name);

// The whole program; returns the exit status.
int runSplinecnc(int argc, char** argv);

}  // namespace splinecnc
