// Plain direct-access files of the calculators: fixed-length records with no
// header, record n at byte (n - 1) x length; short records are completed
// with zeros and records never written read as zeros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace support {

enum class DirectOpen {
    old_file,  // must exist
    new_file,  // created, or truncated when it exists
    either,    // existing file kept, else created
};

class DirectFile {
public:
    DirectFile() = default;
    ~DirectFile();
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;

    // 0, ERR_NOFILE (old file missing), ERR_CREATE, or ERR_BADMODE for a
    // record length below 1.
    int open(const std::string& path, int record_length, DirectOpen how);
    bool is_open() const { return fp_ != nullptr; }
    int record_length() const { return reclen_; }
    const std::string& path() const { return path_; }

    // Record n from the n bytes given (at most the record length; the rest
    // zeros): 0, ERR_BADUNIT for n below 1, ERR_WRITE.
    int write(std::int64_t n, const void* data, std::size_t size);
    // Record n into out (record length bytes): 0, ERR_BADUNIT for n below 1,
    // ERR_EOF past the end of the file, ERR_READ.
    int read(std::int64_t n, void* out);
    // Number of whole records the file holds.
    std::int64_t record_count();
    int close();

private:
    std::FILE* fp_ = nullptr;
    std::string path_;
    int reclen_ = 0;
    std::int64_t size_ = 0;  // bytes in the file
    std::vector<unsigned char> buf_;
};

}  // namespace support
