#include "programs/meshthin/dialogue.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "programs/meshthin/line_reader.h"

namespace meshthin {

namespace {

// The input that gave a line longer than the limit: it counts as ended from then
// on (the rest of that line is no answer).
std::FILE* g_overlong = nullptr;

// Drops type-ahead on a terminal (piped answers are kept), then reads one line.
// False at the end of the input.
bool readAnswer(Console c, std::string& answer) {
  answer.clear();
  if (c.in == g_overlong) return false;
  const int fd = fileno(c.in);
  if (fd >= 0 && isatty(fd)) tcflush(fd, TCIFLUSH);
  int ch;
  bool any = false;
  while ((ch = std::fgetc(c.in)) != EOF) {
    any = true;
    if (ch == '\n') break;
    // One byte past the limit is kept: it may be the CR of the line's end.
    if (answer.size() > kLineLimit) break;
    answer.push_back(static_cast<char>(ch));
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  if (answer.size() > kLineLimit) {
    g_overlong = c.in;
    answer.clear();
    return false;
  }
  return any;
}

}  // namespace

double askDouble(const char* text, double def, Console c) {
  std::string answer;
  for (;;) {
    std::fprintf(c.out, "*** %s [%.2lf] : ", text, def);
    std::fflush(c.out);
    if (!readAnswer(c, answer) || answer.empty()) return def;
    char* end = nullptr;
    const double v = std::strtod(answer.c_str(), &end);
    // Trailing text is ignored, so "2.5mm" gives 2.5, while "mm" asks again.
    if (end != answer.c_str()) return v;
  }
}

int askInt(const char* text, int def, Console c) {
  std::string answer;
  for (;;) {
    std::fprintf(c.out, "*** %s [%d] : ", text, def);
    std::fflush(c.out);
    if (!readAnswer(c, answer) || answer.empty()) return def;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(answer.c_str(), &end, 10);
    // long can be wider than int, so the range is checked before the cast and a value outside it
    // asks again.
    if (end != answer.c_str() && errno != ERANGE && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
  }
}

char askChar(const char* text, char def, Console c) {
  std::string answer;
  std::fprintf(c.out, "*** %s [%c] : ", text, def);
  std::fflush(c.out);
  if (!readAnswer(c, answer) || answer.empty()) return def;
  return answer[0];
}

std::string askString(const char* text, const std::string& def, Console c) {
  std::string answer;
  std::fprintf(c.out, "*** %s [%s] : ", text, def.c_str());
  std::fflush(c.out);
  if (!readAnswer(c, answer) || answer.empty()) return def;
  return answer;
}

}  // namespace meshthin
