#include "partmodel/facetbase.h"

namespace partmodel {

namespace {
FacetBaseState g_base;
}  // namespace

void inibase(float r, float R, float, float, float, float) { inioutb2(r, R); }
void inioutb2(float r, float R) {
    g_base.r = r;
    g_base.R = R;
}
void zoutpt(float, float, float, float& z) { z = -99999.0f; }
void zoutsec(float, float, float, float, float& z, float zmax, float) {
    z = -99999.0f < zmax ? -99999.0f : zmax;
}
void zoutprof(float, float, float, float, float& z, float zmax, float, float, float*, int& count) {
    z = -99999.0f < zmax ? -99999.0f : zmax;
    count = 0;
}
void corprof(float, float*, int, int& status, int) { status = 0; }
void secfac(float, float, float, float, float, const float*, float& z) { z = -99999.0f; }
void secfacn(float, float, float, float, float, const float*, float&, float*, int) {}
void zcontact(float, float, float, float, float, float, float&) {}
void decalfac2(float*, int, float, float, float, float*) {}
void ecrbase2(int&, float, float) {}
void basemulrep(int) {}
const FacetBaseState& facetbase_state() { return g_base; }
void facetbase_use_index(bool) {}
void facetbase_reset_for_tests() { g_base = FacetBaseState{}; }

}  // namespace partmodel
