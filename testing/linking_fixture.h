// Test support for the linking programs: a work zone with the tool-path
// files of a linking run (parameters, window, safety value, facet model,
// point file and curve list), running a program as a process in it, and
// reading the linked result file qrlcon.sup back.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

// One record of a result file.
struct ResRecord {
    float x = 0, y = 0, z = 0;
    int code = 0;
};

struct ResFile {
    bool ok = false;
    std::string header;
    std::vector<ResRecord> records;
};

// Reads a result file (header line, then 3F10 and I6 a line); ok = false
// when the file is missing or a line does not parse.
ResFile read_result(const std::string& path);

struct ProgramRun {
    int status = -1;
    std::string out;  // standard output and error
};

// Runs the program with the zone's environment (QRLZONE, QRLTMPDIR, QRLHOME,
// ENVPATH) and the extra variables (nullopt: removed), in the temporary
// directory, with no console input.
ProgramRun run_in_zone(const ZoneFixture& zone, const std::string& program,
                       const std::map<std::string, std::optional<std::string>>& extra = {});

// Parameters of a level tool path with the given tool: tool-path number 1,
// step 1, window [-200, 200]^2, floor PAR(17) at 0, retract margin 5,
// approach offset 2, operation type 301, machining direction PAR(34) = 2.
ParFile linking_parameters(float corner, float radius);

// The files of a linking run of tool path 1: $TMP/outil.par, outil1.mul
// (window of the parameters), outil1.zma (value), and the facet model of a
// flat floor at z = 0 over [-200, 200]^2 unless surfaces are given.
void write_linking_zone(ZoneFixture& zone, const ParFile& par, float safety_value,
                        const std::vector<Surface>* surfaces = nullptr);

}  // namespace qrltesting
