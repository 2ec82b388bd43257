// Plain direct-access files (record n at bytes (n - 1) x length, no header,
// skipped records reading as zeros) written and read record by record
// through a few cached blocks of records, so that the point file of the
// linking programs and the scratch, spill and result files of the
// steep-zone programs cost one system call a block, not one a record. The
// bytes on disk are those of the record-by-record form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace partmodel {

class BlockFile {
public:
    BlockFile() = default;
    ~BlockFile();
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Creates the file (an existing one is truncated): 0 or ERR_CREATE.
    int create(const std::string& path, int record_length);
    // Opens an existing file for reading (the name resolved as every open of
    // an existing file): 0 or ERR_NOFILE.
    int open(const std::string& path, int record_length);
    bool is_open() const { return fp_ != nullptr; }
    const std::string& path() const { return path_; }
    // Records held: the last one written and those before it (the whole
    // records of a file opened for reading).
    std::int64_t record_count() const { return records_; }

    // Record n from size bytes (the rest of the record zeros): 0,
    // ERR_BADUNIT for n below 1, ERR_WRITE.
    int write(std::int64_t n, const void* data, std::size_t size);
    // Record n into out (record length bytes): 0, ERR_BADUNIT, ERR_EOF
    // beyond the records held, ERR_READ.
    int read(std::int64_t n, void* out);
    // Writes the changed blocks: 0 or ERR_WRITE.
    int flush();
    // Flushes and closes, removing the file when asked: 0 or ERR_WRITE.
    int close(bool remove_file = false);

private:
    struct Block {
        std::int64_t index = -1;  // block number (records index x B + 1 on)
        bool dirty = false;
        std::uint64_t used = 0;  // for the replacement
        std::vector<unsigned char> bytes;
    };
    void begin(const std::string& path, int record_length, std::int64_t size);
    Block* block_of(std::int64_t n, int& status);
    int store(Block& b);

    std::FILE* fp_ = nullptr;
    std::string path_;
    int reclen_ = 0;
    std::int64_t records_ = 0;
    std::int64_t on_disk_ = 0;  // bytes the file holds
    std::uint64_t clock_ = 0;
    std::vector<Block> blocks_;
    Block* last_ = nullptr;  // the block used last
    bool failed_ = false;
};

}  // namespace partmodel
