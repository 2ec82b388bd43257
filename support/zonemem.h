// Zone store in memory: zone_mem_begin loads every record of zone.inf into a
// table and, until zone_mem_end, the zone store's operations work on the
// table instead of the file; zone_mem_end writes the changes back. The store
// stays held open, with its lock, from the load to the end.
#pragma once

#include "support/keystore_mem.h"
#include "support/zonestore.h"

namespace support {

void zone_mem_begin(int& status);
void zone_mem_end(int& status);
void zone_mem_free(int& status);
void zone_mem_dump();
int zone_mem_get(int& n, int id, void* buffer, int size);
void zone_mem_fget(int& n, int id, char* text, int length);
void zone_mem_put(int& n, int id, const void* value, int length);
void zone_mem_del(int& n, int id);

}  // namespace support

namespace support::detail {
// The zone store's table.
MemTable& zone_mem();
}  // namespace support::detail
