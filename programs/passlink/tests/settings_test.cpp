// Direction codes by QRLCHGSENS, PAR(34) and the operation type.
#include <gtest/gtest.h>

#include "programs/passlink/settings.h"

namespace {

using namespace passlink;

TEST(Directions, OperationTypes) {
  struct Case {
    bool on;
    int par34, type, par27, par32, par51;
    int a;
    float clearance;  // after the call (starts at 10)
    bool link_zero;
  };
  // "on": c 1, d 2, e 3; otherwise c 2, d 3, e 1.
  const Case cases[] = {
      {true, 1, 301, 0, 0, 0, 1, 10, false},  {false, 1, 301, 0, 0, 0, 3, 10, false},  // reversed
      {false, 2, 301, 0, 0, 0, 2, 10, false}, {false, 3, 301, 0, 0, 0, 1, 10, false},  // either end
      {false, 1, 301, 2, 0, 0, 2, 0, false},   // tail, p = 2: forward, no clearance
      {false, 1, 307, 1, 0, 0, 1, 10, false},  // tail, p = 1: either end
      {false, 2, 304, 0, 0, 0, 3, 10, false},  // inverse
      {false, 2, 305, 0, 0, 1, 3, 10, false}, {false, 2, 305, 0, 0, 0, 2, 10, false},
      {false, 1, 306, 0, 0, 0, 2, 10, false},  // reverse becomes forward
      {false, 1, 308, 0, 3, 0, 1, 10, true},   // either end, link distance 0
      {false, 1, 308, 2, 0, 0, 2, 0, false},  {false, 2, 402, 3, 0, 0, 3, 10, false},
      {false, 1, 402, 2, 0, 0, 2, 0, false},  {true, 2, 505, 0, 0, 0, 1, 10, false},
      {true, 2, 506, 0, 0, 0, 1, 10, false},  {true, 2, 602, 0, 0, 0, 1, 10, false},
      {true, 2, 603, 2, 0, 0, 2, 10, false},  // nothing
      {true, 2, 999, 2, 0, 0, 2, 10, false},
  };
  for (const Case& c : cases) {
    float par[140] = {};
    par[33] = static_cast<float>(c.par34);
    par[27] = static_cast<float>(c.type);
    par[26] = static_cast<float>(c.par27);
    par[31] = static_cast<float>(c.par32);
    par[50] = static_cast<float>(c.par51);
    param.link_distance = 7.0f;
    int a = 0, cc = 0, d = 0, e = 0;
    float clearance = 10.0f;
    if (c.on)
      chgsens_on(par, a, clearance, cc, d, e);
    else
      chgsens_off(par, a, clearance, cc, d, e);
    EXPECT_EQ(a, c.a) << c.type << " " << c.par34;
    EXPECT_FLOAT_EQ(clearance, c.clearance) << c.type;
    EXPECT_EQ(param.link_distance == 0.0f, c.link_zero) << c.type;
  }
}

}  // namespace
