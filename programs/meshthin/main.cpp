// meshthin: simplifies an ASCII STL or QRL triangle mesh into planar polygon faces.
#include "programs/meshthin/program.h"

int main() { return meshthin::runMeshthin(); }
