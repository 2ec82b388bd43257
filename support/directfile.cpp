/*
 * Reads and writes fixed-length records by number through one stdio stream. Open sets the record
 * length, the tracked file size and a one-record buffer that the other methods rely on. Each
 * transfer seeks first, which also lets reads and writes alternate on the stream as C requires.
 */
#include "support/directfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "support/files.h"
#include "support/status.h"

namespace support {

DirectFile::~DirectFile() { close(); }

int DirectFile::open(const std::string& path, int record_length, DirectOpen how) {
    close();
    if (record_length < 1) return ERR_BADMODE;
    std::optional<std::string> found;
    // A new file skips the search and takes the path as given.
    if (how != DirectOpen::new_file) found = resolve_existing(path);
    if (how == DirectOpen::old_file && !found) return ERR_NOFILE;
    std::string name = found ? *found : path;
    if (found && is_directory_raw(*found)) return how == DirectOpen::old_file ? ERR_NOFILE : ERR_CREATE;
    if (!found) {
        fp_ = std::fopen(name.c_str(), "w+b");
        if (!fp_) return ERR_CREATE;
    } else {
        fp_ = std::fopen(name.c_str(), "r+b");
        if (!fp_) fp_ = std::fopen(name.c_str(), "rb");  // read-only file: reads only
        if (!fp_) return ERR_NOFILE;
    }
    path_ = name;
    reclen_ = record_length;
    size_ = 0;
    // Measured once; write keeps the value current, so record_count need not seek.
    if (fseeko(fp_, 0, SEEK_END) == 0) {
        off_t end = ftello(fp_);
        if (end > 0) size_ = static_cast<std::int64_t>(end);
    }
    buf_.assign(static_cast<std::size_t>(reclen_), 0);
    return OK;
}

int DirectFile::write(std::int64_t n, const void* data, std::size_t size) {
    if (!fp_) return ERR_NOTOPEN;
    if (n < 1) return ERR_BADUNIT;
    // Keeps n * reclen_, the end of the record, within 64 bits.
    if (n > std::numeric_limits<std::int64_t>::max() / reclen_) return ERR_WRITE;
    std::vector<unsigned char>& rec = buf_;
    // Longer data is cut to the record length; shorter data is filled up with zeros below, which
    // also clears what the last record left in the buffer.
    if (size > rec.size()) size = rec.size();
    if (size) std::memcpy(rec.data(), data, size);
    std::fill(rec.begin() + static_cast<std::ptrdiff_t>(size), rec.end(), 0);
    // Seeking past the end leaves a hole, which reads as zeros.
    std::int64_t at = (n - 1) * reclen_;
    if (fseeko(fp_, static_cast<off_t>(at), SEEK_SET) != 0) return ERR_WRITE;
    if (std::fwrite(rec.data(), 1, rec.size(), fp_) != rec.size()) return ERR_WRITE;
    // Record 3 of length 100 starts at byte 200 and raises a smaller size to 300.
    if (at + reclen_ > size_) size_ = at + reclen_;
    return OK;
}

int DirectFile::read(std::int64_t n, void* out) {
    if (!fp_) return ERR_NOTOPEN;
    if (n < 1) return ERR_BADUNIT;
    if (n > record_count()) return ERR_EOF;
    if (fseeko(fp_, static_cast<off_t>((n - 1) * reclen_), SEEK_SET) != 0) return ERR_READ;
    std::size_t len = static_cast<std::size_t>(reclen_);
    if (std::fread(out, 1, len, fp_) != len) return ERR_READ;
    return OK;
}

std::int64_t DirectFile::record_count() {
    if (!fp_) return 0;
    // A partial record at the end does not count: 250 bytes at length 100 give 2, and reading
    // record 3 returns ERR_EOF.
    return size_ / reclen_;
}

int DirectFile::close() {
    if (!fp_) return OK;
    // Buffered writes can fail as late as here, so the status of close matters after writing.
    int st = std::fflush(fp_) == 0 ? OK : ERR_WRITE;
    if (std::fclose(fp_) != 0) st = ERR_WRITE;
    fp_ = nullptr;
    reclen_ = 0;
    return st;
}

}  // namespace support
