/*
 * Prepares a zone for a linking run, starts the program as a child process and reads its result
 * file. A test normally fills the zone with write_linking_zone, using parameters from
 * linking_parameters, then calls run_in_zone and passes the result path to read_result. Failures
 * come back as values: an exit status in ProgramRun and an ok flag in ResFile.
 */
#include "testing/linking_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qrltesting {

namespace {

bool parse_float(const std::string& s, float& v) {
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    // No characters consumed means a blank or non-numeric field. Trailing blanks are accepted, but
    // anything else after the number is not.
    if (end == s.c_str()) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

}  // namespace

ResFile read_result(const std::string& path) {
    ResFile r;
    std::ifstream f(path, std::ios::binary);
    if (!f) return r;
    std::string line;
    if (!std::getline(f, line)) return r;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    r.header = line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Three fields of 10 and one of 6 make 36 characters. A line of another length, even a
        // blank one, ends the read with ok false and the earlier records kept.
        if (line.size() != 36) return r;
        ResRecord rec;
        float code = 0;
        if (!parse_float(line.substr(0, 10), rec.x) || !parse_float(line.substr(10, 10), rec.y) ||
            !parse_float(line.substr(20, 10), rec.z) || !parse_float(line.substr(30, 6), code))
            return r;
        rec.code = static_cast<int>(code);
        r.records.push_back(rec);
    }
    r.ok = true;
    return r;
}

ProgramRun run_in_zone(const ZoneFixture& zone, const std::string& program,
                       const std::map<std::string, std::optional<std::string>>& extra) {
    const std::string root = zone.zone().substr(0, zone.zone().rfind('/'));
    std::map<std::string, std::optional<std::string>> vars = {
        {"QRLZONE", zone.zone()},           {"QRLTMPDIR", zone.tmp()},    {"QRLHOME", root + "/home"},
        {"ENVPATH", root + "/home/config"}, {"QRLCHGSENS", std::nullopt}, {"QRLTMP", std::nullopt},
    };
    // Applied after the defaults, so a caller can replace or remove even QRLZONE.
    for (const auto& [k, v] : extra) vars[k] = v;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string s(*e);
        std::string name = s.substr(0, s.find('='));
        // Inherited variables named in vars are dropped here; those with a value are added below,
        // so no name appears twice and the nullopt ones vanish.
        if (vars.count(name) == 0) env.push_back(s);
    }
    for (const auto& [k, v] : vars)
        if (v) env.push_back(k + "=" + *v);
    std::vector<char*> envp;
    // These pointers refer into the strings of env, which must not change until execve has used
    // them.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    const std::string out_path = zone.tmp() + "/../run.out";
    ProgramRun run;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The output file is opened before the directory change, so a relative out_path still
        // means the caller's directory. _exit ends the child without running the exit handlers
        // copied from the test process.
        if (in < 0 || out < 0 || ::chdir(zone.tmp().c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // execve does not search PATH, and a relative program path is resolved from the temporary
        // directory.
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int wst = 0;
    // The status stays -1 when the fork fails or a signal ends the program; 127 can also mean that
    // the child's setup or execve failed.
    if (pid > 0 && ::waitpid(pid, &wst, 0) == pid && WIFEXITED(wst)) run.status = WEXITSTATUS(wst);
    std::ifstream f(out_path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    run.out = s.str();
    return run;
}

ParFile linking_parameters(float corner, float radius) {
    ParFile par;
    par.numbers = {
        {2, 1.0f},    {3, corner}, {4, radius}, {7, 1.0f},  {13, -200.0f}, {14, 200.0f}, {15, -200.0f},
        {16, 200.0f}, {17, 0.0f},  {18, 5.0f},  {20, 2.0f}, {28, 301.0f},  {34, 2.0f},
    };
    return par;
}

void write_linking_zone(ZoneFixture& zone, const ParFile& par, float safety_value,
                        const std::vector<Surface>* surfaces) {
    zone.put_ec(1.0f);
    zone.write_par(0, par);
    // The number 1 and the window are fixed here, not taken from par, so they must agree with
    // entries 2 and 13 to 16 of linking_parameters.
    zone.write_mul(1, -200.0f, 200.0f, -200.0f, 200.0f);
    zone.write_zma(1, safety_value);
    // Only a null pointer selects the flat floor; an empty vector is passed on as it is.
    if (surfaces != nullptr) {
        zone.write_facet_model(*surfaces);
    } else {
        Surface floor;
        floor.facets.push_back(Facet::polygon({{-200, -200, 0}, {200, -200, 0}, {200, 200, 0}, {-200, 200, 0}}));
        zone.write_facet_model({floor});
    }
}

}  // namespace qrltesting
