// Console questions of the simplifier: a prompt with its default, one answer line;
// an empty answer, or the end of the input, takes the default. An answer line
// longer than the line limit (1 MB) ends the input there.
#pragma once

#include <cstdio>
#include <string>

namespace meshthin {

struct Console {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
};

double askDouble(const char* text, double def, Console c = Console());
int askInt(const char* text, int def, Console c = Console());
char askChar(const char* text, char def, Console c = Console());
std::string askString(const char* text, const std::string& def, Console c = Console());

}  // namespace meshthin
