/*
 * Gives byte streams small slot numbers and moves whole lines through them. The cstream_ functions
 * do the work on NUL-terminated or counted strings; openc, readc, writec and closec wrap them for
 * fixed-length texts padded with blanks. A slot comes from cstream_open or cstream_add and is
 * valid until it is closed, after which its number can be given out again. Results are reported in
 * status, except by cstream_add.
 */
#include "support/streams.h"

#include <cstring>
#include <string>

#include "support/files.h"
#include "support/status.h"

namespace support {

namespace {

std::FILE* g_slots[CSTREAM_SLOTS];  // zero at load: the table starts clear

// Null for a number outside 0 to 99 as well as for an empty slot, so callers report both as
// ERR_NOTOPEN.
std::FILE* slot_stream(int slot) {
    if (slot < 0 || slot >= CSTREAM_SLOTS) return nullptr;
    return g_slots[slot];
}

}  // namespace

// The stream must not be null, because null marks an empty slot.
int cstream_add(std::FILE* stream) {
    for (int i = 0; i < CSTREAM_SLOTS; ++i) {
        if (!g_slots[i]) {
            g_slots[i] = stream;
            return i;
        }
    }
    return -1;
}

void cstream_open(int& slot, const char* name, int mode, int& status) {
    slot = -1;
    int m = mode < 0 ? -mode : mode;
    std::FILE* fp = nullptr;
    // A directory is no file to read: it would open and read as empty.
    if ((m == 0 || m == 1) && name) {
        std::optional<std::string> found = resolve_existing(name);
        if (found && is_directory_raw(*found)) {
            status = ERR_NOTOPEN;
            return;
        }
    }
    // Every mode is binary, so CR and LF bytes pass through unchanged.
    switch (m) {
        case 0: fp = open_existing(name, "r+b"); break;
        case 1: fp = open_existing(name, "rb"); break;
        case 2: fp = std::fopen(name, "w+b"); break;
        case 3:
            // Appends to the file the lookup finds; only when there is none is the name used as
            // given to create one.
            if (auto found = resolve_existing(name))
                fp = std::fopen(found->c_str(), "a+b");
            else
                fp = std::fopen(name, "a+b");
            break;
        default: status = ERR_BADMODE; return;
    }
    if (!fp) {
        status = m == 2 ? ERR_CREATE : ERR_NOTOPEN;
        return;
    }
    slot = cstream_add(fp);
    if (slot < 0) {
        // No slot to hold it: the stream is not kept open behind the caller's back.
        std::fclose(fp);
        status = ERR_FAIL;
        return;
    }
    status = OK;
}

void openc(int& slot, const char* name, std::size_t len, int mode, int& status) {
    // Trailing blanks, control characters and NULs are dropped. The unsigned cast keeps bytes
    // above 127, which could otherwise compare as negative and be cut.
    std::size_t n = len;
    while (n > 0 && static_cast<unsigned char>(name[n - 1]) <= ' ') --n;
    if (n > CSTREAM_NAME_MAX) {
        slot = -1;
        status = ERR_TOOLONG;
        return;
    }
    std::string s(name, n);
    cstream_open(slot, s.c_str(), mode, status);
}

void cstream_readline(int slot, char* buffer, std::size_t size, int& status) {
    std::FILE* fp = slot_stream(slot);
    // Emptied before any check, so the buffer is a valid string on failure too; readc relies on
    // this to return blanks for a slot that is not open.
    if (size > 0) buffer[0] = '\0';
    if (!fp) {
        status = ERR_NOTOPEN;
        return;
    }
    if (size == 0) {
        status = ERR_TOOLONG;
        return;
    }
    std::size_t n = 0;
    bool lf = false, failed = false;
    // One byte is kept for the NUL. With size 4, "ab", CR, LF fills the buffer at the CR, the LF
    // is taken just below and the result is "ab". "abcd" returns "abc" with ERR_TOOLONG, and the d
    // is pushed back for the next read.
    while (n + 1 < size) {
        int c = std::getc(fp);
        if (c == EOF) {
            failed = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') {
            lf = true;
            break;
        }
    }
    if (!lf && !failed) {
        // Buffer full: a line feed right after it still ends the line whole.
        int c = std::getc(fp);
        if (c == '\n') {
            lf = true;
        } else {
            if (c != EOF) std::ungetc(c, fp);
            buffer[n] = '\0';
            status = ERR_TOOLONG;
            return;
        }
    }
    if (failed && n == 0) {
        buffer[0] = '\0';
        status = ERR_EOF;
        return;
    }
    if (n > 0 && buffer[n - 1] == '\n') --n;
    while (n > 0 && buffer[n - 1] == '\r') --n;
    buffer[n] = '\0';
    // A last line without its line feed is reported as ERR_READ, but its text is in the buffer.
    status = lf ? OK : ERR_READ;
}

void readc(int slot, char* text, std::size_t len, int& status) {
    char buf[CSTREAM_LINE_MAX];
    cstream_readline(slot, buf, sizeof buf, status);
    // The text ends at the first NUL byte of the line. A line longer than len is cut without
    // changing status.
    std::size_t n = std::strlen(buf);
    if (n > len) n = len;
    std::memcpy(text, buf, n);
    std::memset(text + n, ' ', len - n);
}

void cstream_writebytes(int slot, std::string_view line, int& status) {
    std::FILE* fp = slot_stream(slot);
    if (!fp) {
        status = ERR_NOTOPEN;
        return;
    }
    status = OK;
    if (!line.empty() && std::fwrite(line.data(), 1, line.size(), fp) != line.size()) status = ERR_WRITE;
    if (std::fwrite("\r\n", 1, 2, fp) != 2) status = ERR_WRITE;
}

void cstream_writeline(int slot, const char* line, int& status) {
    cstream_writebytes(slot, std::string_view(line), status);
}

void writec(int slot, const char* text, std::size_t len, int& status) {
    // The length is capped before the blanks are trimmed. An all-blank text keeps one blank, while
    // a text of length 0 writes just CR LF.
    std::size_t n = len < CSTREAM_LINE_MAX ? len : CSTREAM_LINE_MAX;
    while (n > 1 && text[n - 1] == ' ') --n;
    cstream_writebytes(slot, std::string_view(text, n), status);
}

void cstream_close(int slot, int& status) {
    std::FILE* fp = slot_stream(slot);
    if (!fp) {
        status = ERR_NOTOPEN;
        return;
    }
    // fclose releases the stream even when it fails, so the slot is freed.
    g_slots[slot] = nullptr;
    status = std::fclose(fp) == 0 ? OK : ERR_NOTOPEN;
}

void closec(int slot, int& status) { cstream_close(slot, status); }

}  // namespace support
