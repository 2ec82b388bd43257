/*
 * Builds a temporary zone on disk and points the process environment at it for as long as a
 * ZoneFixture lives. The constructor creates the directories, installs a getenv that answers from
 * env_ and then resets the config and the frames; the destructor takes the hook out again. For the
 * record files, write_facet_model flattens surfaces into words and index records and hands
 * matching entities to write_part, and direct_reals_file turns each table into bytes. The .par and
 * .zma texts go through write_file, under names chosen by toolpath_file.
 */
#include "testing/zone_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "support/config.h"
#include "support/fields.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/process.h"
#include "support/zonestore.h"

namespace qrltesting {

namespace {

void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    // Lowest byte first, whatever the byte order of the host; out must already reach at + 4.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t float_bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Split integer of the part database.
void split(int v, float& first, float& second) {
    // Smaller values fit a float exactly and stay whole. Larger ones become negative thousands
    // plus a remainder, the sign telling the two forms apart: 5000123 gives -5000 and 123.
    if (v < 5000000) {
        first = static_cast<float>(v);
        second = 0;
    } else {
        first = -static_cast<float>(v / 1000);
        second = static_cast<float>(v % 1000);
    }
}

// Decides the line layout in write_par: these indices carry text, the others a number.
bool text_parameter(int i) { return (i >= 61 && i <= 69) || (i >= 81 && i <= 90) || (i >= 131 && i <= 140); }

// Closes each point list in write_part; it lies above the 90000 limit of box_of, so a marker never
// widens a box.
const float kMarker = 99998.0f;

std::vector<float> box_of(const std::vector<Point>& pts) {
    // Order is min then max for x, y and z. The bounds start inverted so that the first real point
    // replaces them all.
    std::vector<float> b = {99999.0f, -99999.0f, 99999.0f, -99999.0f, 99999.0f, -99999.0f};
    bool any = false;
    for (const auto& p : pts) {
        if (p.x >= 90000.0f) continue;
        any = true;
        b[0] = std::min(b[0], p.x);
        b[1] = std::max(b[1], p.x);
        b[2] = std::min(b[2], p.y);
        b[3] = std::max(b[3], p.y);
        b[4] = std::min(b[4], p.z);
        b[5] = std::max(b[5], p.z);
    }
    // Without a usable point the inverted start values must not get out, so all six become 99999.
    if (!any) b = {99999.0f, 99999.0f, 99999.0f, 99999.0f, 99999.0f, 99999.0f};
    return b;
}

}  // namespace

// ---- record files ------------------------------------------------------------

std::vector<unsigned char> direct_reals_file(int n, const std::vector<float>& records) {
    // n must be 1 to 999, so that the descriptor has three digits and fills exactly dlen
    // characters, as in "012R ".
    char desc[8];
    std::snprintf(desc, sizeof desc, "%03dR ", n);
    const std::size_t dlen = 5;
    const std::size_t start = 160 + dlen + 1;  // record 0
    const std::size_t reclen = 4 * static_cast<std::size_t>(n);
    // Integer division drops an incomplete last record.
    const std::size_t count = records.size() / static_cast<std::size_t>(n);
    // The vector starts zeroed, so whatever is not set below stays zero, including the 128 bytes
    // between start and record 1. For n = 12 and two records, start is 166, the data begins at 294
    // and the file is 390 bytes long.
    std::vector<unsigned char> out(start + 128 + count * reclen, 0);
    std::memcpy(out.data(), "ZQTM", 4);
    put32(out, 4, 0xFFFFFFFFu);
    put32(out, 8, static_cast<std::uint32_t>(start + 128 + count * reclen));  // end of data
    put32(out, 12, static_cast<std::uint32_t>(start));
    put32(out, 16, static_cast<std::uint32_t>(count));
    out[152] = 1;
    out[153] = 1;
    out[154] = 0;  // direct
    out[155] = 1;  // typed
    std::memcpy(out.data() + 160, desc, dlen);
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(n); ++i)
        put32(out, start + 128 + 4 * i, float_bits(records[i]));
    return out;
}

bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

Facet Facet::polygon(const std::vector<Point>& corners) {
    Facet f;
    double nx = 0, ny = 0, nz = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point& a = corners[i];
        // The modulo pairs the last corner with the first to close the loop. The unit square
        // (0,0), (1,0), (1,1), (0,1) sums to nz = 2 and so to the normal (0, 0, 1):
        // counter-clockwise corners face up.
        const Point& b = corners[(i + 1) % corners.size()];
        nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
        ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
        nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
    }
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Corners that span no area have length zero; the normal then stays zero instead of dividing
    // by it.
    if (len > 0) f.normal = {static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len)};
    f.points = corners;
    if (!corners.empty()) f.points.push_back(corners.front());
    return f;
}

// ---- the zone ------------------------------------------------------------------

ZoneFixture::ZoneFixture() {
    root_ = dir_.path();
    zone_ = root_ + "/zone";
    tmp_ = root_ + "/tmp";
    ::mkdir(zone_.c_str(), 0755);
    ::mkdir(tmp_.c_str(), 0755);
    // An installation with an empty environment table.
    std::string home = root_ + "/home";
    ::mkdir(home.c_str(), 0755);
    ::mkdir((home + "/config").c_str(), 0755);
    write_file(home + "/config/environ.cfg", "[var]\n[path]\n");
    env_["QRLHOME"] = home;
    env_["ENVPATH"] = home + "/config";
    env_["QRLZONE"] = zone_;
    env_["QRLTMPDIR"] = tmp_;
    // The lambda captures this and looks only in env_, so variables of the real environment appear
    // unset to code that asks through the services.
    support::process::services().getenv = [this](const std::string& name) {
        auto it = env_.find(name);
        return it == env_.end() ? std::optional<std::string>() : it->second;
    };
    // Reset only after the hook is in place, so that nothing read from the earlier environment
    // carries over into the test.
    support::config_reset_for_tests();
    support::frames_reset_for_tests();
}

ZoneFixture::~ZoneFixture() {
    // The hook refers to env_, so it has to go before the members are destroyed.
    support::process::reset();
    support::config_reset_for_tests();
    support::frames_reset_for_tests();
}

std::string ZoneFixture::zone_path(std::string_view name) const { return zone_ + "/" + std::string(name); }

std::string ZoneFixture::tmp_path(std::string_view name) const { return tmp_ + "/" + std::string(name); }

void ZoneFixture::set_env(const std::string& name, std::optional<std::string> value) {
    if (value) {
        env_[name] = value;
    } else {
        // Erasing makes the hook return nullopt, just as for a name that was never set.
        env_.erase(name);
    }
    support::config_reset_for_tests();
}

void ZoneFixture::write_file(const std::string& path, std::string_view text) const {
    // Binary mode keeps the "\r\n" endings written by callers unchanged on any platform.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ZoneFixture::read_file(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ZoneFixture::put_ec(float factor) {
    int n = 0;
    support::zone_put_ec(n, factor);
    // The store reports through n; zero or less is turned into an exception so that a test stops
    // at its setup.
    if (n <= 0) throw std::runtime_error("zone_put_ec failed");
}

void ZoneFixture::put_entry(int id, std::string_view text, int length) {
    std::string t(text);
    // Pads with blanks or cuts, so that the buffer holds exactly the length passed on: 4
    // characters at length 60 get 56 blanks.
    t.resize(static_cast<std::size_t>(length), ' ');
    int n = 0;
    support::zone_fput_id(n, id, t.data(), length);
    if (n <= 0) throw std::runtime_error("zone_fput_id failed");
}

std::string ZoneFixture::toolpath_file(int n, std::string_view ext) const {
    if (n == 0) return tmp_ + "/outil" + std::string(ext);
    // The last four digits form the number and the rest a suffix: 12 gives outil12, 30012 gives
    // outil12.3.
    std::string num = std::to_string(n % 10000);
    if (n / 10000 != 0) num += "." + std::to_string(n / 10000);
    return zone_ + "/outil" + num + std::string(ext);
}

void ZoneFixture::write_par(int n, const ParFile& par) const {
    std::string text;
    // One line per index, in order and without gaps. Values stored under an index above par.lines,
    // or in the map of the other kind, are not written.
    for (int i = 1; i <= par.lines; ++i) {
        if (text_parameter(i)) {
            auto it = par.texts.find(i);
            std::string t = it == par.texts.end() ? " " : it->second;
            text += support::field_int(i, 3) + " :" + t + "\r\n";
        } else {
            auto it = par.numbers.find(i);
            float v = it == par.numbers.end() ? 0.0f : it->second;
            text += support::field_real(v, 14, 5) + "   : " + support::field_int(i, 3) + "\r\n";
        }
    }
    write_file(toolpath_file(n, ".par"), text);
}

void ZoneFixture::write_mul(int n, float xmin, float xmax, float ymin, float ymax, const float* matrix,
                            const float* inverse) const {
    // Layout: matrix in 0 to 15, inverse in 16 to 31, window in 32 to 35, then two zeros. The
    // inverse is not derived from the matrix, so a caller with a frame of its own passes both.
    float v[38];
    support::matrix_identity(v);
    support::matrix_identity(v + 16);
    if (matrix) std::memcpy(v, matrix, 16 * sizeof(float));
    if (inverse) std::memcpy(v + 16, inverse, 16 * sizeof(float));
    v[32] = xmin;
    v[33] = xmax;
    v[34] = ymin;
    v[35] = ymax;
    v[36] = v[37] = 0.0f;
    if (support::write_view_file(toolpath_file(n, ".mul"), v) != 0)
        throw std::runtime_error("cannot write the .mul file");
}

void ZoneFixture::write_zma(int n, float value) const {
    write_file(toolpath_file(n, ".zma"), support::FreeLine().r(value).lines().front() + "\r\n");
}

void ZoneFixture::write_part(const std::vector<Entity>& entities) const {
    // Nine records precede the entities, so entity e sits at zero-based row 9 + e, which is record
    // 10 + e, in both main and dims.
    const int count = 9 + static_cast<int>(entities.size());
    std::vector<float> main(static_cast<std::size_t>(count) * 12, 0.0f);
    std::vector<float> visu = {kMarker, kMarker, kMarker};
    std::vector<float> dims(static_cast<std::size_t>(count) * 6, 0.0f);
    int n1 = 0, n2 = 0;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const Entity& en = entities[e];
        float* rec = &main[(9 + e) * 12];
        rec[0] = static_cast<float>(en.type);
        rec[2] = static_cast<float>(en.state);
        rec[3] = static_cast<float>(en.attribute);
        rec[4] = static_cast<float>(en.group);
        rec[5] = static_cast<float>(en.kind);
        rec[6] = en.height;
        if (!en.visible.empty()) {
            // One-based record of the list's first point. The opening marker is record 1, so the
            // first list starts at 2; if it has four points and its closing marker, the next
            // starts at 7. An entity without points keeps 0.
            rec[7] = static_cast<float>(visu.size() / 3 + 1);
            for (const auto& p : en.visible) visu.insert(visu.end(), {p.x, p.y, p.z});
            visu.insert(visu.end(), {kMarker, kMarker, kMarker});
        }
        // A given box wins over the points. It must have six values, since it is copied whole into
        // a six-wide row.
        std::vector<float> b = en.box ? *en.box : box_of(en.visible);
        std::copy(b.begin(), b.end(), dims.begin() + static_cast<long>((9 + e) * 6));
        if (en.type == 1) ++n1;
        if (en.type == 2) ++n2;
    }
    float* head = main.data();
    // The count includes the nine leading records, not just the entities.
    head[0] = static_cast<float>(count);
    head[1] = static_cast<float>(n1);
    head[2] = static_cast<float>(n2);
    head[7] = static_cast<float>(visu.size() / 3);
    float* r2 = &main[12];
    r2[2] = 200.0f;
    r2[3] = 3000.0f;
    r2[4] = 100.0f;
    write_bytes(zone_path("basepart.bas"), direct_reals_file(12, main));
    write_bytes(zone_path("basevisu.bas"), direct_reals_file(3, visu));
    write_bytes(zone_path("basedim.bas"), direct_reals_file(6, dims));
}

void ZoneFixture::write_facet_model(const std::vector<Surface>& surfaces, bool with_part) const {
    std::vector<float> words;
    std::vector<float> dim(15, 0.0f);
    // One more than the surfaces, because this record itself is counted.
    dim[0] = static_cast<float>(surfaces.size() + 1);
    std::vector<Entity> entities;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const Surface& sf = surfaces[s];
        // One-based position of the surface's first word; end is one past its last. A single
        // square facet takes 1 + 3 + 15 = 19 words, giving start 1 and end 20, and the next
        // surface starts at 20.
        int start = static_cast<int>(words.size()) + 1;
        std::vector<Point> all;
        for (const auto& f : sf.facets) {
            words.push_back(static_cast<float>(f.points.size()));
            words.insert(words.end(), {f.normal.x, f.normal.y, f.normal.z});
            for (const auto& p : f.points) words.insert(words.end(), {p.x, p.y, p.z});
            all.insert(all.end(), f.points.begin(), f.points.end());
        }
        int end = static_cast<int>(words.size()) + 1;
        std::vector<float> box = sf.box ? *sf.box : box_of(all);
        float rec[15] = {};
        if (start >= 5000000 || end >= 5000000) {
            split(start, rec[0], rec[11]);
            split(end, rec[1], rec[12]);
        } else {
            rec[0] = static_cast<float>(start);
            rec[1] = static_cast<float>(end);
        }
        std::copy(box.begin(), box.end(), rec + 2);
        rec[8] = sf.allowance;
        // Record number of the surface's entity in basepart.bas. It matches write_part only while
        // entities are pushed in surface order, one for each surface.
        rec[10] = static_cast<float>(10 + s);
        dim.insert(dim.end(), rec, rec + 15);
        Entity en;
        // The active flag is stored only in the entity, so with_part false leaves it out of the
        // files written here.
        en.state = sf.active ? 1 : 0;
        en.box = box;
        entities.push_back(en);
    }
    write_bytes(zone_path("base.dim"), direct_reals_file(15, dim));
    write_bytes(zone_path("base.res"), direct_reals_file(1, words));
    if (with_part) write_part(entities);
}

}  // namespace qrltesting
