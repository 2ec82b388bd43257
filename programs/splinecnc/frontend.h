// Translator front end: banner and help, the three ways of getting the
// eight parameters (dialogue, command line, parameter file), the
// conversion and the end report.
//
// Kept on purpose: the console texts are the translator's own, slips
// included ("Number  of ouput decimals", "Invalid st_feed_rate value",
// "NUM (Extented G01)", and decimals "3..6" in the help while 0 to 6 are
// taken); the translator's logs have always carried them.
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
