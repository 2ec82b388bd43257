/*
 * Hands the command line to runSplinecnc and makes its result the exit status.
 */
#include "programs/splinecnc/frontend.h"

int main(int argc, char** argv) { return splinecnc::runSplinecnc(argc, argv); }
