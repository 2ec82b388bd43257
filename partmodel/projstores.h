// Model stores of the projection: block boxes (grid and polyline blocks),
// curve groups, section points and profile segments. The first records of
// each store are held in memory, the rest spill to direct scratch files in
// $TMP (tec.tmp, ftp3.tmp, cer.tmp) at their store index. Pool cells are
// named in the stores by a cell number (cellref) so that records stay
// plain values on file.
#pragma once

#include <cstdint>
#include <vector>

#include "support/pointpool.h"

namespace partmodel {

// Block box: grid block (n1 x n2 nodes) or polyline block (n1 cells, n2 0).
struct BlockBox {
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float rad = 0;  // contact radius
    std::int32_t n1 = 0, n2 = 0;
    std::int32_t cell = 0;  // cell number of the first cell
    std::int32_t kind = 0;
};

struct CurveGroup {
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::int32_t cell = 0;
};

// Section point: abscissa v, height z, contact reach h, squared offset d.
struct SecPoint {
    float v = 0, z = 0, h = 0, d = 0;
    std::int16_t tag = 0;
};

// Profile segment of the section plane (v, z).
struct ProfSeg {
    float va = 0, za = 0, vb = 0, zb = 0;
    std::int16_t tag = 0;
};

constexpr int BLOC_MEM = 79999;    // block boxes in memory
constexpr int GROUP_MEM = 100000;  // curve groups in memory
constexpr int SECPT_MEM = 299999;  // section points in memory
constexpr int PROFSEG_LIMIT = 300000;

constexpr int UNIT_TEC = 18;
constexpr int UNIT_FTP3 = 43;
constexpr int UNIT_CER = 28;

// Opens the three spill files ($TMP/ftp3.tmp, $TMP/tec.tmp, $TMP/cer.tmp).
void open_spill_files();

// Cell numbers of pool cells (0 for none).
std::int32_t cellref(support::CPoint* cell);
support::CPoint* cellptr(std::int32_t ref);

// Block boxes: stobloc increments count, widens the box by 1 on each side
// and stores it as record count; libloc fetches record n.
void stobloc(int& count, BlockBox b);
void libloc(int n, BlockBox& b);
// Curve groups: record count.
void stoseg(int count, const CurveGroup& g);
void ligroup(int n, CurveGroup& g);

// Section points of the current section.
struct SecPointStore {
    std::vector<SecPoint> mem;  // records 1..SECPT_MEM
    int count = 0;
    float ulo = 0, uhi = 0, R2 = 0;  // band of stopsec (bandsec)
};
SecPointStore& secpoints();
void bandsec(float a, float u0, float radius);
void stopsec(float a, float u0, float radius, float u, float v, float z, std::int16_t tag, float vlo, float vhi);
// Record n (from memory or from $TMP/cer.tmp), and its update.
void lipsec(int n, SecPoint& p);
void ecpsec(int n, const SecPoint& p);

// Profile segments of the current section (no spill). add_profseg stops
// the run with error 100 "lr" when the count reaches PROFSEG_LIMIT.
struct ProfSegStore {
    std::vector<ProfSeg> segs;
    float u0 = 0;  // plane of the section, for the overflow message
};
ProfSegStore& profsegs();
void add_profseg(float va, float za, float vb, float zb, std::int16_t tag);

// Empties the stores and the cell table (not the point pool).
void projstores_reset();

}  // namespace partmodel
