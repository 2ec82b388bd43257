// The simplifier's main program: dialogue, reading the mesh, simplifying it into
// planar faces and writing them as QRL polygon text.
#pragma once

#include <string>

namespace meshthin {

// The name without its extension (from the last '.' of its last path component).
std::string stemOf(const std::string& name);
// Whether the extension starts with "stl" in any letter case.
bool isStlName(const std::string& name);

// Runs the whole program on the standard streams; gives the exit status of a normal
// end (failures end the process with status -1).
int runMeshthin();

}  // namespace meshthin
