// Settings of the pass-linking run: the global record of link settings and
// the curve table, the settings the main routine derives from the tool-path
// parameters, and the machining-direction codes.
#pragma once

#include <array>
#include <vector>

#include "programs/passlink/geometry.h"

namespace passlink {

constexpr int MAX_CURVES = 100000;
constexpr int POINT_BUFFER = 100000;
constexpr int CLIMB_BUFFER = 10000;

// Global record shared with the link routines.
struct Param {
  std::vector<std::array<int, 2>> curves;  // (start record, end record), machining direction
  int count = 0;                           // curve entries machined
  int current = 0;                         // index of the curve being linked (from 1)
  float link_distance = 0;
  float level_height = 0;
  int fine_check = 0;
  int segment_threshold = 0;
  float step = 0;
  float tool_offset = 0;
  int fixed_direction = 0;
  float approach = 0;
  float par105 = 0;
  int flag106 = 0;
  float short_link = 0;
  float bezier_limit = 0;
  float check99 = 0;
};
extern Param param;

// Settings kept by the main routine.
struct Settings {
  int n = 0;            // tool-path number
  float entry_acc = 0;  // squared
  float retract = 0;    // retract margin PAR(18)
  float approach = 0;   // PAR(20)
  float r = 0;
  float clearance = 0;
  float lead_radius = 0;
  float level_acc = 0;  // squared
  float slope = 0;
  float safety = 0;
  float link_tol = 0;
  int op_type = 0;
  float angle = 0;         // ramp angle shown on the console
  float check_length = 0;  // passed to the link routines (passlink32: mode-99 length)
  int a = 0, c = 0, d = 0, e = 0;
};

// The revision profile in force is passlink32.
bool rev32();

// Direction codes.
void inverse_sens(int& a, int c, int d);
void sens_operation(const float* par, int& a, int type, float& clearance, int c, int d, int e);
void chgsens_on(const float* par, int& a, float& clearance, int& c, int& d, int& e);
void chgsens_off(const float* par, int& a, float& clearance, int& c, int& d, int& e);

// Largest third value of outil<N>.niv when level is 0.
void niveau_max(int n, float& level);

// Error 11 naming outil.par unless every parameter written into the result
// (PAR(3), 18, 20, 36, and 105 in passlink33) is below 1e6 in magnitude, as
// a coordinate field holds it.
void check_written(const float* par);

// Steps 7 to 10 of the start: every setting from PAR, the direction codes
// from QRLCHGSENS (console lines as the revision writes them), and the
// fields of the global record. A parameter taken as an integer whose value
// no int holds is error 11 naming outil.par.
void derive_settings(const float* par, Settings& s);

}  // namespace passlink
