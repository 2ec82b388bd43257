/*
 * Keeps a few blocks of 4096 records in memory between the callers and the file. Reads and writes
 * both go through block_of, which finds the block of a record or loads it over the least recently
 * used one, storing that one first if it changed. Written data therefore reaches the disk only
 * when its block is replaced or at flush, which close also runs. The record count runs ahead of
 * the bytes on disk in between, so both are tracked.
 */
#include "partmodel/blockfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/files.h"
#include "support/status.h"

namespace partmodel {

namespace {

constexpr std::int64_t kRecordsPerBlock = 4096;
constexpr std::size_t kBlocks = 4;

}  // namespace

// The status of this last flush is lost here; a caller that must know whether the data reached the
// disk calls close itself.
BlockFile::~BlockFile() { close(); }

int BlockFile::create(const std::string& path, int record_length) {
    close();
    if (record_length < 1) return support::ERR_BADMODE;
    // Opened for reading too, since a block stored to make room may be needed again.
    fp_ = std::fopen(path.c_str(), "w+b");
    if (fp_ == nullptr) return support::ERR_CREATE;
    begin(path, record_length, 0);
    return support::OK;
}

int BlockFile::open(const std::string& path, int record_length) {
    close();
    if (record_length < 1) return support::ERR_BADMODE;
    fp_ = support::open_existing(path, "rb");
    if (fp_ == nullptr) return support::ERR_NOFILE;
    const off_t end = fseeko(fp_, 0, SEEK_END) == 0 ? ftello(fp_) : -1;
    if (end < 0) {
        std::fclose(fp_);
        fp_ = nullptr;
        return support::ERR_NOFILE;
    }
    begin(path, record_length, end);
    // An incomplete record at the end is not counted: 50 bytes at length 12 give 4 records.
    records_ = on_disk_ / reclen_;
    return support::OK;
}

void BlockFile::begin(const std::string& path, int record_length, std::int64_t size) {
    path_ = path;
    reclen_ = record_length;
    records_ = 0;
    on_disk_ = size;
    failed_ = false;
    // The vector keeps this size while the file is open, because last_ points into it.
    blocks_.assign(kBlocks, Block{});
    last_ = nullptr;
}

// The changed mark goes before the write is tried, so a failed block is not tried again; failed_
// keeps the error for flush to report.
int BlockFile::store(Block& b) {
    if (!b.dirty) return support::OK;
    b.dirty = false;
    // Only the records held go to the file, so that it never grows past the
    // last record written.
    const std::int64_t first = b.index * kRecordsPerBlock + 1;
    // With 5000 records of 12 bytes, block 1 starts at record 4097 and stores 904 records, 10848
    // bytes from offset 49152.
    const std::int64_t count = std::min(kRecordsPerBlock, records_ - first + 1);
    if (count <= 0) return support::OK;
    const std::int64_t at = (first - 1) * reclen_;
    const std::size_t len = static_cast<std::size_t>(count * reclen_);
    if (fseeko(fp_, static_cast<off_t>(at), SEEK_SET) != 0 || std::fwrite(b.bytes.data(), 1, len, fp_) != len) {
        failed_ = true;
        return support::ERR_WRITE;
    }
    on_disk_ = std::max(on_disk_, at + static_cast<std::int64_t>(len));
    return support::OK;
}

BlockFile::Block* BlockFile::block_of(std::int64_t n, int& status) {
    status = support::OK;
    const std::int64_t index = (n - 1) / kRecordsPerBlock;
    // No new use stamp is needed: the last block already has the highest one.
    if (last_ != nullptr && last_->index == index) return last_;
    // Blocks never filled have stamp 0 and so are taken before any block in use.
    Block* victim = &blocks_[0];
    for (Block& b : blocks_) {
        if (b.index == index) {
            b.used = ++clock_;
            return last_ = &b;
        }
        if (b.used < victim->used) victim = &b;
    }
    if (store(*victim) != support::OK) {
        status = support::ERR_WRITE;
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(kRecordsPerBlock * reclen_);
    // Zeros first, so that skipped records and whatever lies past the end of the file read as
    // zeros.
    victim->bytes.assign(size, 0);
    victim->index = index;
    victim->used = ++clock_;
    const std::int64_t at = index * kRecordsPerBlock * reclen_;
    if (at < on_disk_) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), on_disk_ - at));
        std::fflush(fp_);
        if (fseeko(fp_, static_cast<off_t>(at), SEEK_SET) != 0 ||
            std::fread(victim->bytes.data(), 1, want, fp_) != want) {
            // The old content is gone and the new is incomplete, so the block must match no
            // record.
            victim->index = -1;
            last_ = nullptr;
            status = support::ERR_READ;
            return nullptr;
        }
    }
    return last_ = victim;
}

int BlockFile::write(std::int64_t n, const void* data, std::size_t size) {
    if (fp_ == nullptr) return support::ERR_NOTOPEN;
    if (n < 1) return support::ERR_BADUNIT;
    // Keeps the byte offsets computed from n, rounded up to a whole block, within 64 bits.
    if (n > std::numeric_limits<std::int64_t>::max() / reclen_ / 2) return support::ERR_WRITE;
    int st = 0;
    Block* b = block_of(n, st);
    if (b == nullptr) return support::ERR_WRITE;
    unsigned char* rec = b->bytes.data() + static_cast<std::size_t>((n - 1) % kRecordsPerBlock) * reclen_;
    const std::size_t len = std::min(size, static_cast<std::size_t>(reclen_));
    std::memcpy(rec, data, len);
    // The slot may hold an earlier, longer version of the record.
    std::memset(rec + len, 0, static_cast<std::size_t>(reclen_) - len);
    b->dirty = true;
    records_ = std::max(records_, n);
    return support::OK;
}

int BlockFile::read(std::int64_t n, void* out) {
    if (fp_ == nullptr) return support::ERR_NOTOPEN;
    if (n < 1) return support::ERR_BADUNIT;
    if (n > records_) return support::ERR_EOF;
    int st = 0;
    Block* b = block_of(n, st);
    if (b == nullptr) return support::ERR_READ;
    std::memcpy(out, b->bytes.data() + static_cast<std::size_t>((n - 1) % kRecordsPerBlock) * reclen_,
                static_cast<std::size_t>(reclen_));
    return support::OK;
}

int BlockFile::flush() {
    if (fp_ == nullptr) return support::OK;
    // An error from an earlier block replacement is reported by each later flush until another
    // file is begun.
    int st = failed_ ? support::ERR_WRITE : support::OK;
    for (Block& b : blocks_)
        if (store(b) != support::OK) st = support::ERR_WRITE;
    // Records written as zeros at the end still make the file that long.
    const std::int64_t end = records_ * reclen_;
    if (st == support::OK && end > on_disk_) {
        if (fseeko(fp_, static_cast<off_t>(end - 1), SEEK_SET) != 0 || std::fputc(0, fp_) == EOF)
            st = support::ERR_WRITE;
        else
            on_disk_ = end;
    }
    if (std::fflush(fp_) != 0) st = support::ERR_WRITE;
    return st;
}

int BlockFile::close(bool remove_file) {
    if (fp_ == nullptr) return support::OK;
    int st = flush();
    if (std::fclose(fp_) != 0) st = support::ERR_WRITE;
    fp_ = nullptr;
    if (remove_file) std::remove(path_.c_str());
    blocks_.clear();
    last_ = nullptr;
    return st;
}

}  // namespace partmodel
