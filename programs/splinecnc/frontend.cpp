#include "programs/splinecnc/frontend.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "programs/splinecnc/file_names.h"
#include "programs/splinecnc/scan.h"

namespace splinecnc {

namespace {

const char kVersion[] = "1.0";
const char kHelpStars[] = "***************************************************************\n";
const char kReportStars[] = "*********************************************************\n";
const char kBannerStars[] = "*******************************************************\n";

constexpr double kDefaultTolerance = 0.02;
constexpr int kDefaultDecimals = 3;
constexpr size_t kParameterFileLimit = 1 << 20;

// Stream buffer handed to setvbuf, which must stay in place until the output file is closed. It
// lives outside Session so that it still exists when ~Session closes the file.
std::vector<char> outputBuffer;

// ---- console answers ----

// Pending typed-ahead input is thrown away only on a terminal; piped
// answers are all kept.
void discardPendingInput() {
  if (::isatty(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

// One answer line without its line end; false at the end of the input.
// One answer line of the console, held to the reader's line limit: a longer
// line ends the input there (that question and every later one take their
// defaults; the rest of the line is never read as an answer).
bool readAnswer(std::string& answer) {
  static bool overlong = false;
  answer.clear();
  if (overlong) return false;
  int ch;
  bool any = false;
  while ((ch = std::fgetc(stdin)) != EOF) {
    any = true;
    if (ch == '\n') break;
    // One byte past the limit is kept: it may be the CR of the line's end.
    if (answer.size() > kLineLimit) break;
    answer.push_back(static_cast<char>(ch));
  }
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n')) answer.pop_back();
  if (answer.size() > kLineLimit) {
    overlong = true;
    answer.clear();
    return false;
  }
  return any;
}

// Asks again after text that scanInt refuses. An empty line or the end of the input takes the
// default, so piped input that runs out cannot keep the loop going.
int promptInt(const char* label, int defaultValue) {
  std::string answer;
  for (;;) {
    discardPendingInput();
    std::printf("*** %s [%d] : ", label, defaultValue);
    if (!readAnswer(answer) || answer.empty()) return defaultValue;
    int v;
    if (scanInt(answer, v)) return v;
  }
}

// Same loop as promptInt. The default is shown with two decimals but returned unrounded.
double promptDouble(const char* label, double defaultValue) {
  std::string answer;
  for (;;) {
    discardPendingInput();
    std::printf("*** %s [%.2lf] : ", label, defaultValue);
    if (!readAnswer(answer) || answer.empty()) return defaultValue;
    double v;
    if (scanDouble(answer, v)) return v;
  }
}

// Takes the first character as it stands and does not ask again; the callers treat whatever is not
// y or Y as no.
char promptChar(const char* label, char defaultValue) {
  std::string answer;
  discardPendingInput();
  std::printf("*** %s [%c] : ", label, defaultValue);
  if (!readAnswer(answer) || answer.empty()) return defaultValue;
  return answer[0];
}

// A name answer: the line without surrounding white space.
std::string promptText(const char* label, const std::string& defaultValue) {
  std::string answer;
  discardPendingInput();
  std::printf("*** %s [%s] : ", label, defaultValue.c_str());
  if (!readAnswer(answer)) return defaultValue;
  size_t first = 0, last = answer.size();
  while (first < last && isScanSpace(answer[first])) ++first;
  while (last > first && isScanSpace(answer[last - 1])) --last;
  // An answer of white space alone counts as no answer.
  if (first == last) return defaultValue;
  return answer.substr(first, last - first);
}

// ---- files ----

bool openInput(Session& s, const std::string& name) {
  // Stored before the attempt to open, because the dialogue prints it when that fails.
  s.inputName = normaliseName(name);
  s.input = openExisting(s.inputName, "rb", &s.inputPath);
  if (!s.input) return false;
  s.reader.attach(s.input);
  // The base follows the name as given, not the entry found on disk: "Part.std" that opens
  // part.STD yields "Part".
  s.base = baseName(s.inputName);
  return true;
}

// The output program never replaces the input program.
bool openOutput(Session& s, const std::string& name) {
  std::string normal = normaliseName(name);
  // Must come before fopen, since mode "w" empties the file at once. Comparing with inputPath, the
  // path really opened, also covers an input whose name was typed in another letter case.
  if (sameFile(normal, s.inputPath)) return false;
  std::FILE* f = std::fopen(normal.c_str(), "w");
  if (!f) return false;
  outputBuffer.resize(1 << 20);
  std::setvbuf(f, outputBuffer.data(), _IOFBF, outputBuffer.size());
  s.outputName = normal;
  s.tr.out.file = f;
  return true;
}

bool openViewerFiles(Session& s) { return s.tr.viewer.open(s.base, {s.inputPath, s.outputName}); }

// The third distinct feed of the G lines, in order of first appearance.
int defaultFeed(Session& s) {
  int feeds[3];
  int count = 0;
  G01Block block;
  LineKind kind;
  // An input that cannot seek, such as a pipe, would lose the lines read here; hold keeps them in
  // the reader's buffer so that rewind can go back to the first one. Set it before reading and
  // release it only after rewind.
  s.reader.hold(true);
  // Ends at three feeds, at the end of the input, or at the first line that is neither a G nor an
  // X block. X lines carry no feed and are passed over.
  while (count < 3 && ((kind = s.reader.next(block)) == LineKind::GLine || kind == LineKind::XLine)) {
    if (kind != LineKind::GLine) continue;
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || feeds[i] == block.feed;
    if (!seen) feeds[count++] = block.feed;
  }
  s.reader.rewind();
  s.reader.hold(false);
  // Feeds 5000, 800, 800, 2000 give 2000; with fewer than three different values the offer is 600.
  return count == 3 ? feeds[2] : 600;
}

void printFormatList(const char* form) {
  static const char* const names[7] = {"FANUC (G06.2)",      "TOSNUC (G06.2)", "SIEMENS (BSPLINE)", "SIEMENS (POLY)",
                                       "NUM (Extented G01)", "FIDIA (G125)",   "RMS6 (SPLINE)"};
  for (int i = 0; i < 7; ++i) {
    std::fputs(form, stdout);
    std::printf("%d : %s\n", i + 1, names[i]);
  }
}

}  // namespace

// Covers the early returns of runSplinecnc. After a conversion both pointers are already null,
// because closing a stream twice is undefined.
Session::~Session() {
  if (input) std::fclose(input);
  if (tr.out.file) std::fclose(tr.out.file);
}

void printBanner() {
  std::fputs("\a", stdout);
  std::fputs(kBannerStars, stdout);
  std::fputs("***   QUARLO CNC NURBS TRANSLATOR\n", stdout);
  std::printf("***   Version : METRIC %s\n", kVersion);
  std::fputs("***\n", stdout);
  std::fputs("***   On line help: qrlbatch splinecnc help\n", stdout);
  std::fputs("***\n", stdout);
  std::fputs(kBannerStars, stdout);
}

void printHelp() {
  static const char* const head[] = {
      " Calling syntaxes :\n",
      kHelpStars,
      "*** qrlbatch splinecnc                  (Interactive session)\n",
      kHelpStars,
      "*** qrlbatch splinecnc help             (To get this help)\n",
      kHelpStars,
      "*** qrlbatch splinecnc p1 p2 p3 p4 p5 p6 p7 p8\n",
      "\n",
      "    p1 : Nurbs_Format     (1..7, See below)\n",
      "    p2 : Input_Filename   (ISO G01-program)\n",
      "    p3 : Output_Filename  (Nurbs-program)\n",
      "    p4 : Feedrate         (Cutting speed)\n",
      "    p5 : Tolerance        (Chordal error in mm)\n",
      "    p6 : Numbering        (1=Yes, 0=No)\n",
      "    p7 : Visualisation    (1=Yes, 0=No)\n",
      "    p8 : Nb_decimals      (Number of output decimals 3..6)\n",
      "\n",
      " Nurbs Format (p1)\n",
      " =================\n",
  };
  static const char* const tail[] = {
      "\n",
      " Visualization (p7)\n",
      " ==================\n",
      "   If the visualization is selected, the output PLOVEN files\n",
      "   will be named X_in.res (for G01) and X_out.res (for Nurbs)\n",
      "   where X is the basename of the G01-program filename (X.std).\n",
      "\n",
      " Example\n",
      " =======\n",
      "    qrlbatch splinecnc 1 pn4827.std pn4827.fnc 2000 0.02 0 1 3\n",
      kHelpStars,
      "*** qrlbatch splinecnc Parameter_Filename\n",
      "\n",
      "   The Parameter_Filename argument refers to an ascii file\n",
      "   that contains the eight parameters listed one per line,\n",
      "   and ordered as in the previous syntax.\n",
      kHelpStars,
  };
  for (const char* line : head) std::fputs(line, stdout);
  printFormatList("    ");
  for (const char* line : tail) std::fputs(line, stdout);
}

bool selectFormat(Session& s, int number) {
  const NurbsFormat* format = findFormat(number);
  if (!format) return false;
  std::printf("*** Nurbs-format : %s\n", format->name);
  s.tr.format = format;
  return true;
}

ModeResult runInteractive(Session& s) {
  std::fputs("*** Supported Nurbs-formats :\n", stdout);
  printFormatList("\t");
  std::fputs("\t0 : Quit\n\n", stdout);
  // 0 quits because no format has that number; other unknown numbers end the same way.
  if (!selectFormat(s, promptInt("Nurbs-format", 1))) return ModeResult::Quit;

  std::string name = promptText("Input filename (G01-program)", "outil1.std");
  if (!openInput(s, name)) {
    std::printf("\a*** Cannot open file %s.\n", s.inputName.c_str());
    return ModeResult::Failed;
  }
  name = promptText("Output filename (NURBS program)", s.base + "." + s.tr.format->extension);
  if (!openOutput(s, name)) {
    std::printf("\a*** Cannot open file %s.\n", normaliseName(name).c_str());
    return ModeResult::Failed;
  }

  // defaultFeed runs before the prompt appears. It scans the input and rewinds it, so the
  // conversion still starts at the first line.
  s.tr.feed = promptInt("Feedrate", defaultFeed(s));
  if (s.tr.feed <= 0) {
    std::fputs("\a*** Invalid feedrate value.\n", stdout);
    return ModeResult::Failed;
  }

  double tolerance = promptDouble("Tolerance (mm)", kDefaultTolerance);
  // Written as a negation so that NaN, which is not greater than 0, also falls back to the
  // default.
  if (!(tolerance > 0.0)) {
    tolerance = kDefaultTolerance;
    std::printf("\a*** Tolerance set to %.2lfmm\n", tolerance);
  }
  s.tr.fitter.setTolerance(tolerance);

  char c = promptChar("Block numbering (y|n) ?", 'n');
  if (c == 'y' || c == 'Y') s.tr.out.numbering = true;

  c = promptChar("Generate PLOVEN files for G01 and Nurbs (y|n) ?", 'n');
  // A failure here is only reported; the mode still returns Convert.
  if ((c == 'y' || c == 'Y') && !openViewerFiles(s)) std::fputs("\a*** Cannot generate PLOVEN files.\n", stdout);

  int decimals = promptInt("Number of output decimals", kDefaultDecimals);
  if (decimals < 0 || decimals > 6) {
    decimals = kDefaultDecimals;
    std::printf("\a*** Number of output decimals set to : %d\n", decimals);
  }
  s.tr.out.decimals = decimals;
  std::fputs("\n", stdout);
  return ModeResult::Convert;
}

namespace {

// The steps shared by the command line and the parameter file, the texts
// already taken from either.
struct RawParameters {
  bool formatRead;
  int format;
  std::string input, output;
  bool feedRead;
  int feed;
  bool toleranceRead;
  double tolerance;
  bool numbering, visualisation;
};

// Names, feed and tolerance are echoed as they are accepted, so the console shows how far a run
// got. The decimals are left to the callers, which word their messages differently.
ModeResult startFromParameters(Session& s, const RawParameters& p) {
  if (!p.formatRead) {
    std::fputs("\a*** Unexpected Nurbs format.\n", stdout);
    return ModeResult::Failed;
  }
  // Text that is no number is Failed, status 255, but a number without a format is Quit, status 0,
  // as in the dialogue.
  if (!selectFormat(s, p.format)) return ModeResult::Quit;
  if (p.input.empty() || !openInput(s, p.input)) {
    std::fputs("\a*** Invalid G01-program filename.\n", stdout);
    return ModeResult::Failed;
  }
  std::printf("*** Input G01-program filename : %s\n", s.inputName.c_str());
  if (p.output.empty() || !openOutput(s, p.output)) {
    std::fputs("\a*** Invalid Nurbs-program filename.\n", stdout);
    return ModeResult::Failed;
  }
  std::printf("*** Output Nurbs-program filename : %s\n", s.outputName.c_str());
  if (!p.feedRead || p.feed <= 0) {
    std::fputs("\n*** Invalid st_feed_rate value.\n", stdout);
    return ModeResult::Failed;
  }
  s.tr.feed = p.feed;
  std::printf("*** Feedrate : %d\n", s.tr.feed);
  // A missing, zero, negative or NaN tolerance becomes 0.02. The echo rounds to two decimals while
  // the fitter gets the full value: 0.014 is shown as 0.01.
  double tolerance = p.toleranceRead && p.tolerance > 0.0 ? p.tolerance : kDefaultTolerance;
  s.tr.fitter.setTolerance(tolerance);
  std::printf("*** Tolerance : %.2lf\n", tolerance);
  s.tr.out.numbering = p.numbering;
  if (p.visualisation && !openViewerFiles(s)) std::fputs("\a*** Cannot create PLOVEN files.\n", stdout);
  return ModeResult::Convert;
}

}  // namespace

// argv starts at the first parameter here, the program name already skipped, and must hold eight
// entries.
ModeResult runCommandLine(Session& s, char** argv) {
  RawParameters p;
  p.formatRead = scanInt(argv[0], p.format);
  p.input = argv[1];
  p.output = argv[2];
  p.feedRead = scanInt(argv[3], p.feed);
  p.toleranceRead = scanDouble(argv[4], p.tolerance);
  // A 1 anywhere in the argument means yes, so "10" counts here, while the parameter file asks for
  // the value 1 exactly.
  p.numbering = std::strchr(argv[5], '1') != nullptr;
  p.visualisation = std::strchr(argv[6], '1') != nullptr;
  ModeResult r = startFromParameters(s, p);
  if (r != ModeResult::Convert) return r;
  int decimals;
  // The scan has to stand first: decimals is compared only once it has been read.
  if (!scanInt(argv[7], decimals) || decimals < 0 || decimals > 6) decimals = kDefaultDecimals;
  s.tr.out.decimals = decimals;
  std::printf("*** Number  of ouput decimals: %d\n", decimals);
  return ModeResult::Convert;
}

ModeResult runParameterFile(Session& s, const char* name) {
  std::FILE* f = openExisting(normaliseName(name), "rb");
  // This is also the way to the help text: "help" is taken as a file name, and unless such a file
  // exists the failed open prints the help and ends with status 0.
  if (!f) {
    printHelp();
    return ModeResult::Quit;
  }
  // Eight short fields: the first megabyte holds them all, and a device or
  // a stream without end named by mistake is never read on and on.
  std::string text;
  char buf[4096];
  size_t n;
  while (text.size() < kParameterFileLimit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);

  // Fields in order, each conversion going on where the one before stopped.
  const char* at = text.data();
  // The scanners move at forward through text, so text must stay unchanged until the last field is
  // read.
  const char* end = at + text.size();
  RawParameters p;
  p.formatRead = scanInt(at, end, p.format);
  scanWord(at, end, p.input);
  scanWord(at, end, p.output);
  p.feedRead = scanInt(at, end, p.feed);
  p.toleranceRead = scanDouble(at, end, p.tolerance);
  int flag = 0;
  // Needs both a successful scan and the value 1; 0, 2 or a missing field mean no.
  p.numbering = scanInt(at, end, flag) && flag == 1;
  flag = 0;
  p.visualisation = scanInt(at, end, flag) && flag == 1;
  int decimals = kDefaultDecimals;
  // Read along with the other fields but judged after startFromParameters, so a bad format or file
  // name is reported first.
  bool decimalsRead = scanInt(at, end, decimals);
  ModeResult r = startFromParameters(s, p);
  if (r != ModeResult::Convert) return r;
  if (!decimalsRead || decimals < 0 || decimals > 6) {
    decimals = kDefaultDecimals;
    std::printf("\a*** Number of ouput decimals set to : %d\n", decimals);
  }
  s.tr.out.decimals = decimals;
  return ModeResult::Convert;
}

int runSplinecnc(int argc, char** argv) {
  // Prompts end without a newline; unbuffered output shows them before the program waits for the
  // answer.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  printBanner();

  Session s;
  ModeResult mode;
  // The argument count alone decides: one is a parameter file or help, eight are the parameters,
  // and none or another number, say three, opens the dialogue.
  if (argc - 1 == 1)
    mode = runParameterFile(s, argv[1]);
  else if (argc - 1 == 8)
    mode = runCommandLine(s, argv + 1);
  else
    mode = runInteractive(s);
  if (mode == ModeResult::Quit) return 0;
  if (mode == ModeResult::Failed) return 255;

  convertProgram(s.tr, s.reader);

  std::fclose(s.input);
  s.input = nullptr;
  // The error flag has to be read while the stream is still open.
  bool written = !std::ferror(s.tr.out.file);
  // fclose stands on the left so that it runs even after an earlier error. It flushes what is
  // still buffered, up to 1 MiB, so a full disk may show only here.
  written = std::fclose(s.tr.out.file) == 0 && written;
  s.tr.out.file = nullptr;
  s.tr.viewer.close();

  const Translator& tr = s.tr;
  if (tr.found) {
    std::fputs("\n\n", stdout);
    std::fputs(kReportStars, stdout);
    std::printf("*** Data points : %7ld converted to\n", tr.stats.dataPoints);
    std::printf("*** Spline arcs : %7ld (linear:%ld, cubic:%ld)\n", tr.stats.arcs, tr.stats.linear, tr.stats.cubic);
    std::fputs(kReportStars, stdout);
  } else {
    std::printf("*** ERROR : feed_rate %d not found in the input G01-program.\n", tr.feed);
  }
  if (!written) std::printf("\a*** Cannot write file %s.\n", s.outputName.c_str());
  for (const std::string& name : tr.viewer.failedFiles()) std::printf("\a*** Cannot write file %s.\n", name.c_str());
  // Leaves only after each failed file has been named. Write failures outrank the two input errors
  // below, which are then not printed; the status is 255 in all three cases.
  if (!written || !tr.viewer.failedFiles().empty()) return 255;
  if (tr.readFailed) {
    std::printf("\a*** Cannot read file %s.\n", s.inputName.c_str());
    return 255;
  }
  if (tr.stoppedAtLine > 0) {
    std::printf("\a*** ERROR : line %ld of the input G01-program is not a G01 block, conversion stopped there.\n",
                tr.stoppedAtLine);
    return 255;
  }
  std::fputs("\a*** DONE\n", stdout);
  return 0;
}

}  // namespace splinecnc
