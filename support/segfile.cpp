/*
 * Stores records in a segmented byte format and reads them back whole. While writing, the put
 * calls gather bytes in rec_, end_record cuts them into framed segments, and close adds any
 * unfinished record and the end mark. While reading, read_record joins the segments of one record
 * into a vector, from which a RecordReader then takes typed items in the order they were put.
 * Errors come back as status codes, and a failed write is remembered until the file is next opened
 * for writing.
 */
#include "support/segfile.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <set>

#include "support/files.h"
#include "support/status.h"

namespace support {

namespace {

// Files being written, closed by an exit handler when the process ends
// without closing them. Never destroyed, so the handler can run last.
std::set<SegFile*>& open_writers() {
    static std::set<SegFile*>* s = new std::set<SegFile*>;
    return *s;
}

void close_open_writers() {
    // Takes the first entry afresh each round, because close() erases it and an iterator kept
    // across the call would be invalid.
    std::set<SegFile*>& s = open_writers();
    while (!s.empty()) (*s.begin())->close();  // close() removes the entry
}

// The exit handler is installed once, at the first open for writing; later writers only join the
// set.
void register_writer(SegFile* f) {
    static bool handler = false;
    if (!handler) {
        handler = true;
        std::atexit(close_open_writers);
    }
    open_writers().insert(f);
}

}  // namespace

// Stores the lowest byte first by shifting, so the file is the same whatever the byte order of the
// machine: 300 becomes 44, 1, 0, 0.
void put_le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_le32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void put_le64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t get_le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

SegFile::~SegFile() { close(); }

int SegFile::open_read(const std::string& path) {
    close();
    std::optional<std::string> name = resolve_existing(path);
    // A directory would open and read as an empty file.
    if (name && !is_directory_raw(*name)) fp_ = std::fopen(name->c_str(), "rb");
    // close() left fp_ null, so this one test covers a name not found, a directory and a failed
    // fopen. The file held before is closed in all these cases.
    if (!fp_) return ERR_NOFILE;
    path_ = *name;
    writing_ = false;
    started_ = false;
    at_end_ = false;
    return OK;
}

int SegFile::open_write(const std::string& path) {
    close();
    fp_ = std::fopen(path.c_str(), "wb");
    if (!fp_) return ERR_CREATE;
    path_ = path;
    writing_ = true;
    failed_ = false;
    has_items_ = false;
    rec_.clear();
    // Registered before the first byte is written. If that write fails, the file still counts as
    // open until close() or the destructor ends it.
    register_writer(this);
    unsigned char b = SEG_START;
    return emit(&b, 1);
}

// failed_ stays set after a short write, so later calls return ERR_WRITE even if their own bytes
// went out. Callers can therefore ignore the results in between and use the last one.
int SegFile::emit(const unsigned char* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, fp_) != n) failed_ = true;
    return failed_ ? ERR_WRITE : OK;
}

void SegFile::put(const void* data, std::size_t n) {
    if (!writing()) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    rec_.insert(rec_.end(), p, p + n);
    // Set even for zero bytes, so an empty put still leaves a record for close() to write.
    has_items_ = true;
}

void SegFile::put_int(std::int32_t v) {
    unsigned char b[4];
    put_le32(b, static_cast<std::uint32_t>(v));
    put(b, 4);
}

void SegFile::put_real(float v) {
    unsigned char b[4];
    put_le32(b, std::bit_cast<std::uint32_t>(v));
    put(b, 4);
}

void SegFile::put_double(double v) {
    unsigned char b[8];
    put_le64(b, std::bit_cast<std::uint64_t>(v));
    put(b, 8);
}

void SegFile::put_text(std::string_view text) { put(text.data(), text.size()); }

int SegFile::end_record() {
    if (!writing()) return ERR_NOTOPEN;
    std::size_t n = rec_.size();
    std::size_t pos = 0;
    // k - 1 full segments marked 129, then the last one with its length.
    while (n - pos > static_cast<std::size_t>(SEG_DATA)) {
        unsigned char m = SEG_MORE;
        emit(&m, 1);
        emit(rec_.data() + pos, SEG_DATA);
        emit(&m, 1);
        pos += SEG_DATA;
    }
    // The loop runs only above 128, so a record of exactly 128 bytes is one segment with length
    // byte 128. 300 bytes give two segments marked 129 and one of 44, 306 bytes in the file; an
    // empty record is two zero bytes.
    unsigned char l = static_cast<unsigned char>(n - pos);
    emit(&l, 1);
    emit(rec_.data() + pos, n - pos);
    int st = emit(&l, 1);
    rec_.clear();
    has_items_ = false;
    return st;
}

// Bytes put earlier and not yet ended come first in the same record.
int SegFile::write_record(const void* data, std::size_t n) {
    put(data, n);
    has_items_ = true;
    return end_record();
}

int SegFile::getbyte() { return std::fgetc(fp_); }

// The start byte is checked at the first call, not by open_read. After ERR_READ the vector may
// hold part of a record; once the end is met, later calls give ERR_EOF without reading.
int SegFile::read_record(std::vector<unsigned char>& record) {
    record.clear();
    if (!fp_ || writing_) return ERR_NOTOPEN;
    if (at_end_) return ERR_EOF;
    if (!started_) {
        int c = getbyte();
        if (c == EOF) {
            if (std::ferror(fp_)) return ERR_READ;
            at_end_ = true;
            return ERR_EOF;
        }
        if (c != SEG_START) return ERR_READ;
        started_ = true;
    }
    bool first = true;
    for (;;) {
        int lead = getbyte();
        if (lead == EOF || lead == SEG_END) {
            if (!first) return ERR_READ;                           // a record cut after a 129 segment
            if (lead == EOF && std::ferror(fp_)) return ERR_READ;  // no end, a failed read
            at_end_ = true;
            return ERR_EOF;
        }
        if (lead > SEG_END) return ERR_READ;  // 131-255 are no lead bytes
        std::size_t n = lead == SEG_MORE ? SEG_DATA : static_cast<std::size_t>(lead);
        std::size_t old = record.size();
        record.resize(old + n);
        if (n && std::fread(record.data() + old, 1, n, fp_) != n) return ERR_READ;
        int trail = getbyte();
        if (trail != lead) return ERR_READ;
        // Any lead byte but 129 closes the record. Lead bytes 129, 129, 44 thus yield 300 bytes,
        // and a 0 yields an empty record with OK, which is not the end of the file.
        if (lead != SEG_MORE) return OK;
        first = false;
    }
}

int SegFile::close() {
    if (!fp_) return OK;
    int st = OK;
    if (writing_) {
        if (has_items_) end_record();
        unsigned char e = SEG_END;
        emit(&e, 1);
        // Flushing brings out write errors still hidden in the stdio buffer before the status is
        // settled.
        if (std::fflush(fp_) != 0) failed_ = true;
        st = failed_ ? ERR_WRITE : OK;
        open_writers().erase(this);
    }
    if (std::fclose(fp_) != 0 && writing_) st = ERR_WRITE;
    fp_ = nullptr;
    writing_ = false;
    rec_.clear();
    has_items_ = false;
    return st;
}

// A refused request leaves both the position and the caller's variable unchanged. The position
// never moves back, so each record needs its own reader.
int RecordReader::get(void* out, std::size_t n) {
    if (n > remaining()) return ERR_READ;
    if (n) std::memcpy(out, rec_.data() + pos_, n);
    pos_ += n;
    return OK;
}

int RecordReader::get_int(std::int32_t& v) {
    unsigned char b[4];
    int st = get(b, 4);
    if (st == OK) v = static_cast<std::int32_t>(get_le32(b));
    return st;
}

int RecordReader::get_real(float& v) {
    unsigned char b[4];
    int st = get(b, 4);
    if (st == OK) v = std::bit_cast<float>(get_le32(b));
    return st;
}

int RecordReader::get_double(double& v) {
    unsigned char b[8];
    int st = get(b, 8);
    if (st == OK) v = std::bit_cast<double>(get_le64(b));
    return st;
}

int RecordReader::get_text(char* out, std::size_t n) { return get(out, n); }

}  // namespace support
