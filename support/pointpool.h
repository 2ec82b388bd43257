// Point-cell pool: one process-wide chain of small cells of three 4-byte
// values, grown by whole blocks and walked in the order the cells were
// filled. A cursor marks the cell last filled; the head cell holds no data.
#pragma once

#include <cstdint>

namespace support {

struct CPoint {
    std::uint32_t w[3];  // the three values as the caller uses them
    CPoint* next;
};

constexpr int CPOINT_BLOCK_DEFAULT = 5000;
constexpr int CPOINT_MAX_BLOCKS = 100000;

// Cells per block for blocks allocated from now on.
void cpoint_setblock(int n);
// Advance the cursor and store the values; cell is the cell filled.
void cpoint_add3(float a, float b, float c, CPoint*& cell);
void cpoint_add3(float a, float b, std::int32_t c, CPoint*& cell);
void cpoint_add3(std::int32_t a, std::int32_t b, std::int32_t c, CPoint*& cell);
void cpoint_add1(float a, CPoint*& cell);
void cpoint_add1(std::int32_t a, CPoint*& cell);
// Values of a cell and its next cell.
void cpoint_get3(const CPoint* cell, float& a, float& b, std::int32_t& c, CPoint*& next);
void cpoint_get3(const CPoint* cell, float& a, float& b, float& c, CPoint*& next);
void cpoint_get3i(const CPoint* cell, std::int32_t& a, std::int32_t& b, std::int32_t& c, CPoint*& next);
void cpoint_get1(const CPoint* cell, float& a, CPoint*& next);
void cpoint_get1(const CPoint* cell, std::int32_t& a, CPoint*& next);
// Values of n cells from cell on into three arrays; out is the cell after them.
void cpoint_copy(const CPoint* cell, float* a, float* b, float* c, int n, CPoint*& out);
// Cursor back to the head: the cells are filled again from the start.
void cpoint_rewind();
// Frees every block, clears the table, cuts the head's link, cursor on the head.
void cpoint_freeall();
// Advances the cursor, allocating a block when the chain ends. Exits with
// status -2 when the block table is full, -1 when a block cannot be had.
void cpoint_next();
// The head cell and the number of blocks (for callers walking the chain).
CPoint* cpoint_head();
int cpoint_block_count();

}  // namespace support
