// Helpers of the splinecnc tests: files, and running the real program as a
// process (temporary directories are qrltesting::TempDir).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace splinecnc_test {

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

struct RunResult {
  int status = -1;
  std::string out;
};

// Runs splinecnc in cwd with the given arguments; stdin is the given text
// (from a file outside cwd) or /dev/null.
inline RunResult runProgram(const std::string& cwd, const std::vector<std::string>& args,
                            const std::string* input = nullptr) {
  qrltesting::TempDir io("splinecnc_io");
  std::string inPath = io.file("stdin"), outPath = io.file("stdout");
  if (input) writeFile(inPath, *input);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    int in = ::open(input ? inPath.c_str() : "/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    std::vector<char*> argv;
    std::string prog = SPLINECNC_PROGRAM;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(prog.c_str(), argv.data());
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(outPath);
  return r;
}

}  // namespace splinecnc_test
