// Console progress bar of the long loops: a scale line when a loop starts
// at 0, then up to 30 stars redrawn in place whenever the bar grows.
#pragma once

namespace support {

void progress_bar(int total, int current);
// A carriage return, and the standard output flushed.
void progress_end();
// Clears the console window.
void clear_screen();
// Forgets the stars drawn (tests).
void progress_reset();

}  // namespace support
