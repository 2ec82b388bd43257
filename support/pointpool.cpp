/*
 * Keeps a chain of cells that callers fill one after another and read back through the next links.
 * Both kinds of add step the cursor with cpoint_next, which reuses the cell already linked there
 * or, at the chain's end, links in a new block. Rewinding frees nothing, so a second pass
 * overwrites the same cells in the same order. The cursor, head and block table are plain globals
 * without a lock, so callers must not use them from several threads at once.
 */
#include "support/pointpool.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/process.h"

namespace support {

namespace {

CPoint g_head = {{0, 0, 0}, nullptr};
CPoint* g_cursor = &g_head;
CPoint** g_blocks = nullptr;  // the block table, allocated at first use
int g_nblocks = 0;
int g_block_cells = CPOINT_BLOCK_DEFAULT;
bool g_started = false;

void start() {
    if (g_started) return;
    g_started = true;
    g_blocks = static_cast<CPoint**>(std::calloc(CPOINT_MAX_BLOCKS, sizeof(CPoint*)));
    if (!g_blocks) {
        std::fprintf(stderr, "cpoint : cannot allocate new block(%d*%d already allocated)\n", 0, g_block_cells);
        process::exit_process(-1);
    }
    g_nblocks = 0;
    g_cursor = &g_head;
}

CPoint* fill(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    cpoint_next();
    g_cursor->w[0] = a;
    g_cursor->w[1] = b;
    g_cursor->w[2] = c;
    return g_cursor;
}

}  // namespace

// Values below 1 become 1, so a new block has at least one cell to move to.
void cpoint_setblock(int n) { g_block_cells = n < 1 ? 1 : n; }

void cpoint_next() {
    start();
    // With 5000 cells per block, the first call allocates, calls 2 to 5000 follow links, and call
    // 5001 allocates again.
    if (!g_cursor->next) {
        if (g_nblocks >= CPOINT_MAX_BLOCKS - 1) {
            std::fprintf(stderr, "cpoint: table overflow(%d > %d)\n", g_nblocks, CPOINT_MAX_BLOCKS);
            process::exit_process(-2);
        }
        int n = g_block_cells;
        CPoint* block = static_cast<CPoint*>(std::malloc(sizeof(CPoint) * static_cast<std::size_t>(n)));
        if (!block) {
            std::fprintf(stderr, "cpoint : cannot allocate new block(%d*%d already allocated)\n", g_nblocks, n);
            process::exit_process(-1);
        }
        // The null link in the last cell is what makes a later call allocate the next block.
        for (int i = 0; i < n; ++i) {
            block[i].w[0] = block[i].w[1] = block[i].w[2] = 0;
            block[i].next = i + 1 < n ? &block[i + 1] : nullptr;
        }
        // Cells cannot be freed singly, so cpoint_freeall needs each block's start from this
        // table.
        g_blocks[g_nblocks++] = block;
        g_cursor->next = block;
    }
    g_cursor = g_cursor->next;
}

void cpoint_add3(float a, float b, float c, CPoint*& cell) {
    cell = fill(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b), std::bit_cast<std::uint32_t>(c));
}

void cpoint_add3(float a, float b, std::int32_t c, CPoint*& cell) {
    cell = fill(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c));
}

void cpoint_add3(std::int32_t a, std::int32_t b, std::int32_t c, CPoint*& cell) {
    cell = fill(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c));
}

// Sets w[0] alone: the other two words stay zero in a new cell, or keep their old values in one
// reused after a rewind.
void cpoint_add1(float a, CPoint*& cell) {
    cpoint_next();
    g_cursor->w[0] = std::bit_cast<std::uint32_t>(a);
    cell = g_cursor;
}

void cpoint_add1(std::int32_t a, CPoint*& cell) {
    cpoint_next();
    g_cursor->w[0] = static_cast<std::uint32_t>(a);
    cell = g_cursor;
}

void cpoint_get3(const CPoint* cell, float& a, float& b, std::int32_t& c, CPoint*& next) {
    a = std::bit_cast<float>(cell->w[0]);
    b = std::bit_cast<float>(cell->w[1]);
    c = static_cast<std::int32_t>(cell->w[2]);
    next = cell->next;
}

void cpoint_get3(const CPoint* cell, float& a, float& b, float& c, CPoint*& next) {
    a = std::bit_cast<float>(cell->w[0]);
    b = std::bit_cast<float>(cell->w[1]);
    c = std::bit_cast<float>(cell->w[2]);
    next = cell->next;
}

void cpoint_get3i(const CPoint* cell, std::int32_t& a, std::int32_t& b, std::int32_t& c, CPoint*& next) {
    a = static_cast<std::int32_t>(cell->w[0]);
    b = static_cast<std::int32_t>(cell->w[1]);
    c = static_cast<std::int32_t>(cell->w[2]);
    next = cell->next;
}

void cpoint_get1(const CPoint* cell, float& a, CPoint*& next) {
    a = std::bit_cast<float>(cell->w[0]);
    next = cell->next;
}

void cpoint_get1(const CPoint* cell, std::int32_t& a, CPoint*& next) {
    a = static_cast<std::int32_t>(cell->w[0]);
    next = cell->next;
}

// Follows links without regard to the cursor. If the chain ends before n cells, out is null and
// the remaining array elements are left untouched.
void cpoint_copy(const CPoint* cell, float* a, float* b, float* c, int n, CPoint*& out) {
    const CPoint* p = cell;
    for (int i = 0; i < n && p; ++i) {
        a[i] = std::bit_cast<float>(p->w[0]);
        b[i] = std::bit_cast<float>(p->w[1]);
        c[i] = std::bit_cast<float>(p->w[2]);
        p = p->next;
    }
    out = const_cast<CPoint*>(p);
}

void cpoint_rewind() {
    start();
    g_cursor = &g_head;
}

// Cell pointers handed out earlier dangle after this. The table itself stays allocated for reuse,
// and cutting the head's link makes the next add start a new block.
void cpoint_freeall() {
    start();
    for (int i = 0; i < g_nblocks; ++i) {
        std::free(g_blocks[i]);
        g_blocks[i] = nullptr;
    }
    g_nblocks = 0;
    g_head.next = nullptr;
    g_cursor = &g_head;
}

CPoint* cpoint_head() { return &g_head; }

int cpoint_block_count() { return g_nblocks; }

}  // namespace support
