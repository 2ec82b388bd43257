// Guarded allocator: every block carries a header with its size, a kind tag
// (permanent or temporary) and a serial number, and live blocks are kept in
// a registry, so a double free, a free of a foreign pointer or of the wrong
// kind is caught (fatal) without reading freed memory. Permanent blocks are
// held under a limit. Offset arenas sit on permanent blocks: storage handed
// out as offsets that stay valid when the block moves as it grows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

constexpr std::uint32_t TAG_PERMANENT = 0xA5A5A5A5u;
constexpr std::uint32_t TAG_TEMPORARY = 0xFC0DCAB4u;
constexpr std::uint32_t TAG_FREED = 0xFD0ECBB5u;
constexpr int DEFAULT_PERMANENT_LIMIT = 1048576;

void* Wmallocp(std::size_t n);
void* Wreallocp(void* block, std::size_t n);
void* Wmalloc(std::size_t n);
void* Wrealloc(void* block, std::size_t n);
int Wfree(void* block);

int Wused();
void Wsetlimit(int limit);
int Wlimit();
int Wrest();
bool within_limit(std::size_t count);
int heap_probe();
char* memory_report(char* buf, std::size_t size);

struct Arena {
    char* block;        // permanent block holding the storage
    std::int32_t used;  // bytes handed out, a multiple of 4
    std::int32_t size;  // current size of the storage
    std::int32_t step;  // growth step (the initial size)
};

Arena* dyn_create(int n);
// Offset of n new bytes (not cleared), or -1.
std::int32_t dyn_alloc(Arena* arena, int n);
// Address of an offset below the used size, else null.
void* dyn_address(Arena* arena, std::int32_t offset);
std::int32_t dyn_strdup(Arena* arena, const char* text);
void dyn_trim(Arena* arena);
void dyn_destroy(Arena* arena);

// Resets the counters and the limit (blocks still live stay registered).
void alloc_reset_for_tests();

}  // namespace support
