/*
 * Edits, tests and converts text held in fixed-length buffers without a terminator, where trailing
 * blanks do not count as content. The in-place routines refill the freed tail with blanks, so the
 * declared length stays constant. Larger routines build on the small ones: estnum normalises a
 * scratch copy with cadrag and majchn before scanning it, and reelch left-justifies what
 * round_real wrote. nomout and numout turn a tool-path number into a file name and a label, and
 * can split it into remainder and quotient by 10000.
 */
#include "support/textnum.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fields.h"
#include "support/files.h"
#include "support/revision.h"
#include "support/text.h"

namespace support {

namespace {

void put_left(char* buf, std::size_t len, std::string_view s) { pad_out(buf, len, s); }

}  // namespace

int longch(const char* text, std::size_t len) {
    std::size_t n = len;
    while (n > 0 && text[n - 1] == ' ') --n;
    return static_cast<int>(n);
}

void majcar(char& out, char in) { out = (in >= 'a' && in <= 'z') ? static_cast<char>(in - 32) : in; }

void majchn(char* text, std::size_t len) {
    int n = longch(text, len);
    for (int i = 0; i < n; ++i) majcar(text[i], text[i]);
}

void decalg(char* text, std::size_t len, int start, int n) {
    if (n <= 0 || start < 1) return;
    std::size_t dst = static_cast<std::size_t>(start - 1);
    // With "ABCDEF", start 2 and n 2, dst is 1 and src is 3: "DEF" moves to index 1 and the result
    // is "ADEF" plus two blanks.
    std::size_t src = dst + static_cast<std::size_t>(n);
    if (dst >= len) return;
    if (src < len) {
        std::memmove(text + dst, text + src, len - src);
        std::memset(text + len - static_cast<std::size_t>(n), ' ', static_cast<std::size_t>(n));
    } else {
        // The removed span reaches the end of the text, so nothing is left to move.
        std::memset(text + dst, ' ', len - dst);
    }
}

void cadrag(char* text, std::size_t len) {
    std::size_t i = 0;
    while (i < len && text[i] == ' ') ++i;
    if (i == 0 || i == len) return;
    std::memmove(text, text + i, len - i);
    std::memset(text + len - i, ' ', i);
}

void supblc(char* text, std::size_t len, int& count) {
    std::string kept;
    for (std::size_t i = 0; i < len && kept.size() < 200; ++i)
        if (static_cast<unsigned char>(text[i]) > ' ') kept.push_back(text[i]);
    count = static_cast<int>(kept.size());
    put_left(text, len, kept);
}

int estchf(char c) { return c >= '0' && c <= '9' ? 1 : 0; }

int estnum(const char* text, std::size_t len, int kind) {
    char buf[80];
    std::memset(buf, ' ', sizeof buf);
    // Only the first 80 characters are judged; a shorter text is already padded by the blanks set
    // above.
    std::memcpy(buf, text, std::min<std::size_t>(len, sizeof buf));
    cadrag(buf, sizeof buf);
    majchn(buf, sizeof buf);
    int n = longch(buf, sizeof buf);
    // An integer starts with point and exponent marked as used up, so the scan refuses either one
    // at once.
    bool point = kind != 0, expo = kind != 0, digit = false, after_exp = false;
    for (int i = 0; i < n; ++i) {
        char c = buf[i];
        if (c == '+' || c == '-') {
            if (!(i == 0 || buf[i - 1] == 'D' || buf[i - 1] == 'E')) return 0;
        } else if (c == '.') {
            // Seeing an exponent clears expo, so a point is refused after it as well as after an
            // earlier point.
            if (!(point && expo)) return 0;
            point = false;
        } else if (c == 'D' || c == 'E') {
            if (!expo) return 0;
            expo = false;
            after_exp = true;
        } else if (estchf(c)) {
            // Exponent digits of a real do not count as its digits: "E5" fails while "1E5" passes.
            if (!(kind == 1 && after_exp)) digit = true;
        } else {
            return 0;
        }
    }
    if (n == 0) return 0;
    if (n == 1 && (buf[0] == '.' || buf[0] == '-' || buf[0] == '+')) return 0;
    return digit ? 1 : 0;
}

void nbchif(char& out, int n) {
    std::string f = field_int(n, 9);
    std::size_t first = f.find_first_not_of(' ');
    int count = static_cast<int>(f.size() - (first == std::string::npos ? f.size() : first));
    out = static_cast<char>('0' + count);
}

void ientch(char* text10, int n) {
    std::string s = std::to_string(n);
    // Only negative values with ten digits, such as -1000000000, reach 11 characters.
    if (s.size() > 10) s = std::string(10, '*');
    put_left(text10, 10, s);
}

void round_real(float value, int d, char* text, std::size_t w, float& out) {
    if (w == 0) return;
    std::string f = field_real(value, static_cast<int>(w) - 1, d);
    std::memcpy(text, f.data(), f.size());
    text[w - 1] = ' ';
    out = value;
    std::string t = f;
    std::size_t a = t.find_first_not_of(' ');
    // A blank or asterisk-filled field cannot be read back, so out keeps the unrounded value.
    if (a == std::string::npos || t.find('*') != std::string::npos) return;
    char* end = nullptr;
    float v = std::strtof(t.c_str() + a, &end);
    if (end && end != t.c_str() + a) out = v;
}

void reelch(char* text30, float x, int d) {
    float out;
    round_real(x, d, text30, 30, out);
    cadrag(text30, 30);
}

int hexent(const char* text, std::size_t len) {
    int n = longch(text, len);
    unsigned v = 0, weight = 1;
    // Starts at the last digit, where the weight is 1: "1F" gives 15 + 1 * 16 = 31. Unsigned
    // arithmetic lets eight digits fill the sign bit, so "FFFFFFFF" gives -1.
    for (int i = n - 1; i >= 0; --i) {
        char c;
        majcar(c, text[i]);
        int digit = (c >= 'A' && c <= 'F') ? c - 55 : c - 48;
        v += static_cast<unsigned>(digit) * weight;
        weight *= 16;
    }
    return static_cast<int>(v);
}

void decoup(const char* text, std::size_t len, int maxwords, char* words, std::size_t wordlen, int& count) {
    count = 0;
    std::size_t i = 0;
    while (count < maxwords) {
        while (i < len && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (i >= len) break;
        std::size_t j = i;
        while (j<len&& static_cast<unsigned char>(text[j])> ' ') ++j;
        put_left(words + static_cast<std::size_t>(count) * wordlen, wordlen, std::string_view(text + i, j - i));
        ++count;
        // j stands on a separator or at len; stepping past len is harmless because i is tested
        // before the next word is taken.
        i = j + 1;
    }
    for (int k = count; k < maxwords; ++k) std::memset(words + static_cast<std::size_t>(k) * wordlen, ' ', wordlen);
}

std::string nomout(int n, std::string_view ext) {
    std::string e(trim_blanks(ext));
    std::string name;
    if (whole_toolpath_numbers()) {
        if (n < 1)
            name = "$TMP/outil" + e;
        else
            name = "$QRLZONE/outil" + std::to_string(n) + e;
    } else if (n == 0) {
        name = "$TMP/outil" + e;
    } else {
        // 30012 has remainder 12 and quotient 3, giving "outil12.3" before the extension.
        name = "$QRLZONE/outil" + std::to_string(n % 10000);
        if (n / 10000 != 0) name += "." + std::to_string(n / 10000);
        name += e;
    }
    std::string buf(1024, ' ');
    int status = 0;
    fexpname(name, buf.data(), buf.size(), status);
    std::size_t a = buf.find_first_not_of(' ');
    std::size_t b = buf.find_last_not_of(' ');
    if (a == std::string::npos) return std::string();
    return buf.substr(a, b - a + 1);
}

void nomout(int n, char* name, std::size_t len, std::string_view ext) { put_left(name, len, nomout(n, ext)); }

void numout(int n, const char* sep2, char* text, std::size_t len) {
    std::string s;
    if (n <= 10000)
        s = field_int(n, 5);
    else
        s = field_int(n % 10000, 3) + std::string(sep2, 2) + field_int(n / 10000, 2);
    // At least as long as s, so the copy fits even when the caller's field is shorter; put_left
    // does the cutting.
    std::string buf(std::max<std::size_t>(len, s.size()), ' ');
    std::memcpy(buf.data(), s.data(), s.size());
    int count;
    supblc(buf.data(), buf.size(), count);
    put_left(text, len, std::string_view(buf.data(), static_cast<std::size_t>(count)));
}

}  // namespace support
