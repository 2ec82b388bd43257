// Segmented binary sequential files of the calculators: a lead byte 75, each
// record as segments of at most 128 data bytes framed by their length byte
// (129: 128 bytes with more to follow), and the end mark 130 after the last
// record. A file being written receives its end mark however the process
// ends normally (close, destructor, exit handlers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace support {

constexpr unsigned char SEG_START = 75;
constexpr unsigned char SEG_MORE = 129;
constexpr unsigned char SEG_END = 130;
constexpr int SEG_DATA = 128;

class SegFile {
public:
    SegFile() = default;
    ~SegFile();
    SegFile(const SegFile&) = delete;
    SegFile& operator=(const SegFile&) = delete;

    // Opens an existing file for reading: 0 or ERR_NOFILE.
    int open_read(const std::string& path);
    // Creates (or truncates) a file for writing: 0, ERR_CREATE or ERR_WRITE.
    int open_write(const std::string& path);
    bool is_open() const { return fp_ != nullptr; }
    bool writing() const { return fp_ != nullptr && writing_; }
    const std::string& path() const { return path_; }

    // Items of the record being written, in little-endian form.
    void put(const void* data, std::size_t n);
    void put_int(std::int32_t v);
    void put_real(float v);
    void put_double(double v);
    void put_text(std::string_view text);
    // Writes the items put since the last record as one record: 0 or ERR_WRITE.
    int end_record();
    // One record of the given bytes.
    int write_record(const void* data, std::size_t n);

    // The next record, whole: 0, ERR_EOF (end mark or physical end where a
    // lead byte is due) or ERR_READ (bad first byte, lead byte 131-255, trail
    // byte unlike its lead, file cut inside a segment).
    int read_record(std::vector<unsigned char>& record);

    // Closes; a file being written gets its pending record and the end mark.
    int close();

private:
    int emit(const unsigned char* data, std::size_t n);
    int getbyte();

    std::FILE* fp_ = nullptr;
    std::string path_;
    bool writing_ = false;
    bool started_ = false;  // first byte checked (reading)
    bool at_end_ = false;   // end-of-file condition met (reading)
    bool failed_ = false;   // a write failed
    bool has_items_ = false;
    std::vector<unsigned char> rec_;
};

// Takes the items of one record read; a record too short for the items
// asked is an error.
class RecordReader {
public:
    explicit RecordReader(const std::vector<unsigned char>& record) : rec_(record) {}
    // 0, or ERR_READ when fewer than n bytes are left (nothing is taken).
    int get(void* out, std::size_t n);
    int get_int(std::int32_t& v);
    int get_real(float& v);
    int get_double(double& v);
    // n bytes of text as they stand.
    int get_text(char* out, std::size_t n);
    std::size_t remaining() const { return rec_.size() - pos_; }

private:
    const std::vector<unsigned char>& rec_;
    std::size_t pos_ = 0;
};

// Little-endian encodings of the binary records.
void put_le32(unsigned char* p, std::uint32_t v);
std::uint32_t get_le32(const unsigned char* p);
void put_le64(unsigned char* p, std::uint64_t v);
std::uint64_t get_le64(const unsigned char* p);

}  // namespace support
