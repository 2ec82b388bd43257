/*
 * Hands out blocks through malloc with a header in front and tracks them in two maps, one of live
 * addresses and one of released ones. Wmallocp and Wmalloc create blocks through new_block. The
 * resize and free calls first ask kind_of what an address is, then change the block, the maps and
 * the byte counters together. The arena functions sit on top and use the permanent calls, so their
 * storage counts against the same limit. Maps, counters and limit are plain globals without a
 * lock, so calls must not overlap between threads.
 */
#include "support/alloc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

#include "support/diag.h"
#include "support/revision.h"

namespace support {

namespace {

// Header in front of every block; 16 bytes keep the caller's storage
// aligned for any type.
struct alignas(16) BlockHeader {
    // Bytes the caller asked for, header not included. It is signed, so a negative value can be
    // recognised as damage.
    std::int32_t size;
    std::uint32_t tag;
    std::int32_t serial;
    std::int32_t unused;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::size_t HEADER = sizeof(BlockHeader);
// Largest request whose total with the header still fits a signed 32-bit integer: 2147483647 - 16
// = 2147483631. Callers check it before the size is narrowed into the header.
constexpr std::size_t MAX_BLOCK = static_cast<std::size_t>(INT32_MAX) - HEADER;

// Both counters hold caller bytes without headers. This one covers permanent blocks, g_all covers
// both kinds.
std::int64_t g_permanent = 0;
std::int64_t g_all = 0;
std::int32_t g_serial = 0;
// Zero means not yet known: within_limit and Wlimit then replace it with 70% of what heap_probe
// reports.
std::int64_t g_limit = DEFAULT_PERMANENT_LIMIT;

// Live blocks (caller address -> kind tag) and released addresses (-> serial),
// so misuse is told apart without reading released memory.
std::unordered_map<void*, std::uint32_t>& live() {
    // Built on first use, so a block can be requested while other globals are still being
    // initialised.
    static std::unordered_map<void*, std::uint32_t> m;
    return m;
}
std::unordered_map<void*, std::int32_t>& released() {
    static std::unordered_map<void*, std::int32_t> m;
    return m;
}

BlockHeader* header_of(void* block) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - HEADER); }

void* user_of(void* base) { return static_cast<char*>(base) + HEADER; }

int clamp_int(std::int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

void* new_block(std::size_t n, std::uint32_t tag) {
    void* base = std::malloc(n + HEADER);
    if (!base) return nullptr;
    BlockHeader* h = static_cast<BlockHeader*>(base);
    h->size = static_cast<std::int32_t>(n);
    h->tag = tag;
    h->serial = g_serial++;
    h->unused = 0;
    void* user = user_of(base);
    // malloc may hand back an address that was released earlier. Without this erase the address
    // would stand in both maps.
    released().erase(user);
    live()[user] = tag;
    g_all += static_cast<std::int64_t>(n);
    if (tag == TAG_PERMANENT) g_permanent += static_cast<std::int64_t>(n);
    return user;
}

// What the registry knows of a block: its tag, TAG_FREED for a released
// address, 0 for anything else. A live block whose header disagrees with
// the registry counts as corrupted.
std::uint32_t kind_of(void* block, std::int32_t& serial) {
    serial = 0;
    auto it = live().find(block);
    if (it != live().end()) {
        // The header is read only after the address was found live, so a foreign or released
        // pointer is never dereferenced.
        BlockHeader* h = header_of(block);
        serial = h->serial;
        if (h->tag != it->second || h->size < 0) return 0;
        return it->second;
    }
    auto r = released().find(block);
    if (r != released().end()) {
        serial = r->second;
        return TAG_FREED;
    }
    return 0;
}

// Resizes a live block in the system allocator; keeps the registry right.
void* resize_block(void* block, std::size_t n, bool fallback_copy) {
    // Leaves the header's size and the byte counters to the caller, which knows the old size. When
    // null is returned the block is unmoved, still registered and still usable.
    BlockHeader* h = header_of(block);
    // Serial and size are copied out first because the old header may be gone after realloc.
    const std::int32_t serial = h->serial;
    const std::size_t m = static_cast<std::size_t>(h->size);
    void* base = std::realloc(h, n + HEADER);
    // A failed realloc keeps the old block, so a separate malloc can be tried and the contents
    // copied, cut to the smaller of the two sizes.
    if (!base && fallback_copy) {
        base = std::malloc(n + HEADER);
        if (base) {
            std::memcpy(base, h, HEADER + (m < n ? m : n));
            std::free(h);
        }
    }
    if (!base) return nullptr;
    void* user = user_of(base);
    // A moved block gets its tag under the new address, and the old address becomes a released
    // one, so later use of a stale pointer is reported as such. The new address may itself have
    // been released before, hence the second erase.
    if (user != block) {
        std::uint32_t tag = live()[block];
        live().erase(block);
        released()[block] = serial;
        released().erase(user);
        live()[user] = tag;
    }
    return user;
}

}  // namespace

// The comparison is strict: with a limit of 1048576 and nothing in use, a request of 1048575
// passes and one of 1048576 does not. If the probe gives 0 the limit stays 0, requests are
// refused, and the next call probes again.
bool within_limit(std::size_t count) {
    if (g_limit == 0) g_limit = static_cast<std::int64_t>(heap_probe() * 0.7);
    return static_cast<std::uint64_t>(g_permanent) + count < static_cast<std::uint64_t>(g_limit);
}

int heap_probe() {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    // The product is formed in 64 bits and then capped at INT_MAX, so a limit derived from it is
    // at most 1503238552.
    return clamp_int(static_cast<std::int64_t>(pages) * page);
}

void* Wmallocp(std::size_t n) {
    // Requests up to 1024 bytes skip the limit but are still counted, so usage can pass the limit.
    // A refusal here returns null without a warning, unlike a failed allocation.
    if (n > 1024 && !within_limit(n)) return nullptr;
    void* p = n <= MAX_BLOCK ? new_block(n, TAG_PERMANENT) : nullptr;
    if (!p) warning("Wmallocp: No more memory !");
    return p;
}

void* Wmalloc(std::size_t n) {
    void* p = n <= MAX_BLOCK ? new_block(n, TAG_TEMPORARY) : nullptr;
    if (!p) {
        if (early_program()) {
            warning("Wmalloc: No more memory !");
        } else {
            warning("Wmalloc(%d) : No more memory !", clamp_int(static_cast<std::int64_t>(n)));
        }
    }
    return p;
}

// Null acts as a new permanent allocation. Size 0 does not free: the block shrinks to its header
// and stays live. On a null return the old block is untouched and still belongs to the caller.
void* Wreallocp(void* block, std::size_t n) {
    if (!block) return Wmallocp(n);
    std::int32_t serial = 0;
    std::uint32_t kind = kind_of(block, serial);
    if (kind == TAG_FREED) fatal("Trying to reallocp previously freed memory #%d", serial);
    if (kind == TAG_TEMPORARY) fatal("Trying to reallocp temporary allocated memory#%d", serial);
    if (kind != TAG_PERMANENT) fatal("Trying to reallocp not allocated or corrupted memory #%d", serial);
    const std::size_t m = static_cast<std::size_t>(header_of(block)->size);
    // Only the growth is tested, as the old size is already in g_permanent: going from 2000 to
    // 5000 bytes asks for 3000. Shrinking is never refused by the limit.
    if (n > m && n > 1024 && !within_limit(n - m)) return nullptr;
    void* p = n <= MAX_BLOCK ? resize_block(block, n, true) : nullptr;
    if (!p) {
        warning("Wreallocp: unable to increase size from %d to %d.", static_cast<int>(m),
                clamp_int(static_cast<std::int64_t>(n)));
        return nullptr;
    }
    BlockHeader* h = header_of(p);
    h->size = static_cast<std::int32_t>(n);
    h->tag = TAG_PERMANENT;
    // Negative when the block shrinks, which lowers both counters.
    std::int64_t d = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(m);
    g_permanent += d;
    g_all += d;
    return p;
}

void* Wrealloc(void* block, std::size_t n) {
    if (!block) return Wmalloc(n);
    std::int32_t serial = 0;
    std::uint32_t kind = kind_of(block, serial);
    if (kind == TAG_FREED) fatal("Trying to realloc previously freed memory");
    if (kind == TAG_PERMANENT) fatal("Trying to realloc (tmp) permanently allocated memory");
    if (kind != TAG_TEMPORARY) fatal("Trying to realloc (tmp) not allocated or corrupted memory");
    const std::size_t m = static_cast<std::size_t>(header_of(block)->size);
    // Temporary blocks are not held to the limit, and a failed realloc is not retried with a copy.
    void* p = n <= MAX_BLOCK ? resize_block(block, n, false) : nullptr;
    if (!p) {
        warning("Wrealloc: unable to increase size from %d to %d.", static_cast<int>(m),
                clamp_int(static_cast<std::int64_t>(n)));
        return nullptr;
    }
    BlockHeader* h = header_of(p);
    h->size = static_cast<std::int32_t>(n);
    h->tag = TAG_TEMPORARY;
    g_all += static_cast<std::int64_t>(n) - static_cast<std::int64_t>(m);
    return p;
}

int Wfree(void* block) {
    if (!block) return 0;
    std::int32_t serial = 0;
    std::uint32_t kind = kind_of(block, serial);
    if (kind == TAG_FREED) fatal("Trying to free previously freed memory");
    if (kind != TAG_PERMANENT && kind != TAG_TEMPORARY) {
        fatal("Trying to free not allocated or corrupted memory");
    }
    BlockHeader* h = header_of(block);
    // The size must leave the counters while the header can still be read, before free below.
    g_all -= h->size;
    if (kind == TAG_PERMANENT) g_permanent -= h->size;
    h->tag = TAG_FREED;
    live().erase(block);
    // Keeping the serial lets a later misuse of this address be recognised, until new_block or
    // resize_block receives the address again.
    released()[block] = serial;
    std::free(h);
    return 0;
}

int Wused() { return clamp_int(g_permanent); }

void Wsetlimit(int limit) { g_limit = limit; }

int Wlimit() {
    if (g_limit == 0) g_limit = static_cast<std::int64_t>(heap_probe() * 0.7);
    return clamp_int(g_limit);
}

// Can be negative, since small blocks bypass the limit and Wsetlimit may set it below current
// usage.
int Wrest() { return clamp_int(Wlimit() - g_permanent); }

char* memory_report(char* buf, std::size_t size) {
    std::snprintf(buf, size, "data base memory : %d/%d, rest : %d", clamp_int(g_permanent), clamp_int(g_all),
                  heap_probe());
    return buf;
}

Arena* dyn_create(int n) {
    // A positive size is required because it also becomes the step, by which dyn_alloc divides.
    if (n <= 0) return nullptr;
    Arena* a = static_cast<Arena*>(Wmallocp(sizeof(Arena)));
    if (!a) return nullptr;
    a->used = 0;
    a->size = n;
    a->step = n;
    a->block = static_cast<char*>(Wmallocp(static_cast<std::size_t>(n)));
    if (!a->block) {
        Wfree(a);
        warning("Dynamic storage: no more memory\n");
        return nullptr;
    }
    return a;
}

// Rounds n up to a multiple of 4 and returns the old end as the offset. A request of 0 returns the
// current end and reserves nothing. Growth may move the block, so addresses from dyn_address must
// be fetched again afterwards.
std::int32_t dyn_alloc(Arena* a, int n) {
    if (!a || n < 0) return -1;
    const std::int64_t r = a->used;
    // Computed in 64 bits so that a large n cannot overflow: n = 5 gives 8, n = 8 stays 8.
    const std::int64_t e = r + ((static_cast<std::int64_t>(n) + 3) / 4) * 4;
    if (e > a->size) {
        // Grow by whole steps; one request first, step by step when it fails.
        std::int64_t steps = (e - a->size + a->step - 1) / a->step;
        std::int64_t target = a->size + steps * a->step;
        void* p = nullptr;
        if (steps > 1 && target <= INT32_MAX) p = Wreallocp(a->block, static_cast<std::size_t>(target));
        if (p) {
            a->block = static_cast<char*>(p);
            a->size = static_cast<std::int32_t>(target);
        }
        // Also handles the one-step case, which skips the single request above. Steps gained
        // before a failure stay in size, while used is unchanged, so the arena remains usable.
        while (e > a->size) {
            std::int64_t next = static_cast<std::int64_t>(a->size) + a->step;
            void* g = next <= INT32_MAX ? Wreallocp(a->block, static_cast<std::size_t>(next)) : nullptr;
            if (!g) {
                warning("Dynamic storage: no more memory, could not expand from %d to %d bytes\n", a->size,
                        clamp_int(next));
                return -1;
            }
            a->block = static_cast<char*>(g);
            a->size = static_cast<std::int32_t>(next);
        }
    }
    a->used = static_cast<std::int32_t>(e);
    return static_cast<std::int32_t>(r);
}

void* dyn_address(Arena* a, std::int32_t offset) {
    if (!a || offset < 0) return nullptr;
    if (offset >= a->used) {
        warning("Dynamic storage: trying to access unallocated memory\n");
        return nullptr;
    }
    return a->block + offset;
}

std::int32_t dyn_strdup(Arena* a, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    if (n > static_cast<std::size_t>(INT32_MAX)) return -1;
    // This call may move the block, so a->block is read only afterwards, and text must not point
    // into the same arena.
    std::int32_t off = dyn_alloc(a, static_cast<int>(n));
    if (off < 0) return -1;
    std::memcpy(a->block + off, text, n);
    return off;
}

void dyn_trim(Arena* a) {
    if (!a) return;
    // An empty arena keeps a zero-byte block rather than losing it. The step is unchanged, so the
    // arena can grow again later.
    void* p = Wreallocp(a->block, static_cast<std::size_t>(a->used));
    if (!p) return;
    a->block = static_cast<char*>(p);
    a->size = a->used;
}

void dyn_destroy(Arena* a) {
    if (!a) return;
    // The storage goes first because its pointer is held in the Arena block freed next.
    Wfree(a->block);
    Wfree(a);
}

void alloc_reset_for_tests() { g_limit = DEFAULT_PERMANENT_LIMIT; }

}  // namespace support
