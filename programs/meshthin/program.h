// The simplifier's main program: dialogue, reading the mesh, simplifying it into
// planar faces and writing them as QRL polygon text.
#pragma once

#include <string>

#include "programs/meshthin/mesh_reader.h"
#include "programs/meshthin/settings.h"

namespace meshthin {

// The name without its extension (from the last '.' of its last path component).
std::string stemOf(const std::string& name);
// Whether the extension starts with "stl" in any letter case.
bool isStlName(const std::string& name);

// Reads the facets of an STL input after its solid line, in order, and hands each
// one, valid (1) or not (-1), to `take`; where the facets end, the reader's
// errorLine() tells whether the input stopped being readable.
template <class Take>
void readStlFacets(MeshReader& reader, Take take) {
  Point p[3];
  Point normal;
  int r;
  while ((r = reader.readStlFacet(p, normal)) != 0) take(r, p, normal);
}

// The same for the triangle facets of QRL text (from its first line).
template <class Take>
void readQrlFacets(MeshReader& reader, Take take) {
  Point p[4];
  Point normal;
  RunSettings& s = settings();
  int code = reader.readQrlElement();
  if (code == 100) {
    reader.readQrlUnit(s.unitFactor);
    if (s.unitFactor != 1.0) s.pointSetter = setScaledPoint;
    code = reader.readQrlElement();
  }
  while (code != 0) {
    if (code == 10) {
      const int r = reader.readQrlFacet(p, normal);
      if (r == 0) break;
      take(r, p, normal);
    } else if (!reader.skipQrlElement(code)) {
      break;
    }
    code = reader.readQrlElement();
  }
}

// Runs the whole program on the standard streams; gives the exit status of a normal
// end (failures end the process with status -1).
int runMeshthin();

}  // namespace meshthin
