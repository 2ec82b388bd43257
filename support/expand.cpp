/*
 * Replaces $NAME by a variable's value and ?NAME by a path list, again and again until the values
 * hold no more references. One recursive routine does the work on strings; the public functions
 * wrap it for blank-padded buffers, NUL-terminated buffers and std::string, and the path forms
 * also tidy separators. An undefined name does not stop the expansion: a placeholder is inserted,
 * the result is still delivered, and the status says so. On other failures of the expansion the
 * caller's text is not replaced by a result.
 */
#include "support/expand.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <unistd.h>

#include "support/config.h"
#include "support/diag.h"
#include "support/files.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

// Bound on the references resolved by one expansion, so that values that
// double at each level cannot make the work explode.
constexpr int MAX_REFERENCES = 10000;

// "%s" of the messages, or the "%80s..." form for a long source (which
// printf prints whole, followed by the dots).
std::string shown(std::string_view s) {
    std::string out(s);
    if (s.size() > 80) out += "...";
    return out;
}

// A replaced trace handler wants the text even when the flag is off.
bool tracing() { return trace_flag() || trace_slot != default_trace; }

// A bare name ends at its own marker but not at the other one: "$A$B" is two references, while
// "$A?B" asks for a variable named "A?B".
bool ends_name(char c, bool var) {
    switch (c) {
        case '/':
        case '\\':
        case ' ':
        case '.':
        case ',':
        case ';':
        case '{':
        case '(':
        case ')':
        case '}': return true;
        case '$': return var;
        case '?': return !var;
        default: return false;
    }
}

struct Expander {
    // Shared by all levels of the recursion, so it bounds the whole expansion and not one value.
    int references = 0;

    // Expands src into out, which may receive at most room characters.
    // Returns the status; on a status other than 0 and -43 out is garbage.
    int run(std::string_view src, std::size_t room, std::string& out, int depth) {
        // Once ERR_UNDEF is set it stays, while the rest of the text is still expanded.
        int status = OK;
        const std::size_t n = src.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = src[i];
            if (c != '$' && c != '?') {
                if (room == 0) return ERR_TOOSMALL;
                out.push_back(c);
                --room;
                ++i;
                continue;
            }
            const bool var = c == '$';
            // A doubled marker stands for itself: "a$$b" gives "a$b". The single marker goes
            // straight to the output and is not taken for a reference later.
            if (i + 1 < n && src[i + 1] == c) {
                if (room == 0) {
                    if (var && !older_messages()) {
                        int w = static_cast<int>(std::min<std::size_t>(n, 80));
                        std::string whole(src);
                        warning(" expchaine(%*s...) : buffer too small !", w, whole.c_str());
                    } else {
                        warning(" expchaine(%s) : buffer too small !", shown(src).c_str());
                    }
                    return ERR_TOOSMALL;
                }
                out.push_back(c);
                --room;
                i += 2;
                continue;
            }
            // A reference: bare, (NAME) or {NAME}.
            std::string name;
            std::size_t j = i + 1;
            if (j < n && (src[j] == '(' || src[j] == '{')) {
                const char close = src[j] == '(' ? ')' : '}';
                // The first closing character ends the name, so brackets do not nest. Inside them
                // a name may hold characters that end a bare one, as in "$(A.B)".
                std::size_t k = src.find(close, j + 1);
                if (k == std::string_view::npos) {
                    trace(" expchaine(%s) : syntax error !", shown(src).c_str());
                    return ERR_SYNTAX;
                }
                name.assign(src.substr(j + 1, k - j - 1));
                i = k + 1;
            } else {
                // The ending character stays in the text: "$QRLTMP/x" looks up QRLTMP and then
                // copies "/x". A marker at the very end gives an empty name, which is looked up
                // like any other.
                std::size_t k = j;
                while (k < n && !ends_name(src[k], var)) ++k;
                name.assign(src.substr(j, k - j));
                i = k;
            }
            if (++references > MAX_REFERENCES) {
                trace(" expchaine(%s) : syntax error !", shown(src).c_str());
                return ERR_SYNTAX;
            }

            // May load the environment files or resolve TMP; those expansions use an Expander of
            // their own and do not add to this count.
            std::optional<std::string> value = var ? get_variable(name) : get_path_variable(name);
            std::string repl;
            if (value) {
                repl = std::move(*value);
                if (tracing()) {
                    std::string origin;
                    if (var) {
                        variable_origin(origin, name);
                    } else {
                        path_origin(origin, name);
                    }
                    trace("  - %s = '%s' %s", name.c_str(), shown(repl).c_str(), origin.c_str());
                }
            } else {
                status = ERR_UNDEF;
                if (var) {
                    warning("Undefined variable : '$%s'", name.c_str());
                } else {
                    warning("Undefined path : '?%s'", name.c_str());
                }
                std::optional<std::string> null_value = get_variable("QRLNULL");
                if (null_value) {
                    std::size_t d = null_value->find('$');
                    // The first '$' of QRLNULL is the place for the name: "<$>" turns an undefined
                    // X into "<X>". Without a '$' the value is used unchanged.
                    repl = d == std::string::npos ? *null_value
                                                  : null_value->substr(0, d) + name + null_value->substr(d + 1);
                } else {
                    repl = "Undefined_" + name;
                }
            }
            // Tests the value before its own references are resolved, so one that is too long
            // fails even if its expansion would be shorter.
            if (repl.size() > room) {
                if (var) {
                    trace(" expchaine(%s) : buffer is too small !", shown(src).c_str());
                } else {
                    warning(" expchaine(%s) : buffer too small !", shown(src).c_str());
                }
                return ERR_TOOSMALL;
            }
            if (repl.find_first_of("$?") != std::string::npos) {
                // Ends values that refer to themselves, directly or through others, which would
                // otherwise recurse without end.
                if (depth + 1 > EXPAND_MAX_DEPTH) {
                    trace(" expchaine(%s) : syntax error !", shown(src).c_str());
                    return ERR_SYNTAX;
                }
                std::string sub;
                // Nothing of this reference is in out yet, so the nested run gets all the room
                // left. Its result cannot exceed that, which keeps the subtraction below from
                // wrapping.
                int s = run(repl, room, sub, depth + 1);
                if (s != OK && s != ERR_UNDEF) {
                    if (s == ERR_TOOSMALL && !var) {
                        warning(" expchaine(%s) : buffer too small !", shown(src).c_str());
                    }
                    return s;
                }
                // An undefined name deep inside a value must reach the caller's status too.
                if (s == ERR_UNDEF) status = ERR_UNDEF;
                repl = std::move(sub);
            }
            out += repl;
            room -= repl.size();
        }
        return status;
    }
};

// Expands text (already trimmed) for a buffer of len bytes.
int expand_into(std::string_view text, std::size_t len, std::string& out) {
    // len - 1 would wrap to a huge room.
    if (len == 0) return ERR_TOOSMALL;
    try {
        Expander e;
        out.clear();
        // One character is kept free, which the NUL-terminated forms need for their end mark; the
        // padded forms have the same limit.
        return e.run(text, len - 1, out, 0);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEM;
    }
}

void write_back(char* buf, std::size_t len, std::string_view text) { pad_out(buf, len, text); }

}  // namespace

// Turns each run of separators and "." steps into one '/': "a\.//b" becomes "a/b". A leading "./",
// a final "/." and ".." are kept. The result is never longer than the input, so it needs no new
// size check.
std::string normalize_path(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        if (!sep(t[i])) {
            out.push_back(t[i++]);
            continue;
        }
        out.push_back('/');
        ++i;
        for (;;) {
            if (i < n && sep(t[i])) {
                ++i;
            } else if (i + 1 < n && t[i] == '.' && sep(t[i + 1])) {
                i += 2;
            } else {
                break;
            }
        }
    }
    return out;
}

void expchaine(char* buf, int& status, std::size_t len) {
    // A view into buf, so buf may be written only after the expansion is finished.
    std::string_view text = trim_arg(std::string_view(buf, len));
    std::string out;
    status = expand_into(text, len, out);
    if (status == OK || status == ERR_UNDEF) write_back(buf, len, out);
}

void exppath(char* buf, int& status, std::size_t len) {
    std::string_view text = trim_arg(std::string_view(buf, len));
    std::string out;
    status = expand_into(text, len, out);
    if (status == OK || status == ERR_UNDEF) write_back(buf, len, normalize_path(out));
}

namespace {

// Shared body of the NUL-terminated forms on a std::string.
int expand_c(std::string& text, std::size_t size, bool path) {
    // Limits the path before expansion, trailing blanks included: size 384 accepts 382 characters.
    // A result that does not fit gives ERR_TOOSMALL instead.
    if (path && text.size() + 1 >= size) return ERR_TOOLONG;
    std::string_view src = trim_arg(text);
    std::string out;
    int s = expand_into(src, size, out);
    if (s == OK || s == ERR_UNDEF) {
        if (path) out = normalize_path(out);
        text.assign(trim_arg(out));
    }
    return s;
}

// The same on a NUL-terminated text in a buffer of size bytes (size > 0).
int expand_c_buffer(char* text, std::size_t size, bool path) {
    // strnlen stops at size when the buffer holds no NUL.
    std::string s(text, strnlen(text, size));
    int st = expand_c(s, size, path);
    if (st == OK || st == ERR_UNDEF) {
        // The expansion leaves at most size - 1 characters, so the NUL still fits.
        std::memcpy(text, s.data(), s.size());
        text[s.size()] = '\0';
    }
    return st;
}

}  // namespace

int expchaine_c(std::string& text, std::size_t size) { return expand_c(text, size, false); }
int exppath_c(std::string& text, std::size_t size) { return expand_c(text, size, true); }

int expchaine_c(char* text, std::size_t size) {
    // Without a byte for the NUL nothing can be returned; the path form reports this as
    // ERR_TOOLONG.
    if (size == 0) return ERR_TOOSMALL;
    return expand_c_buffer(text, size, false);
}

int exppath_c(char* text, std::size_t size) {
    if (size == 0) return ERR_TOOLONG;
    return expand_c_buffer(text, size, true);
}

// The source text is placed in result and expanded there, so result must have room for the
// unexpanded text as well.
void fexpchaine(std::string_view text, char* result, std::size_t len, int& status) {
    if (!stage_arg(result, len, text)) {
        status = ERR_TOOSMALL;
        return;
    }
    expchaine(result, status, len);
}

void fexppath(std::string_view text, char* result, std::size_t len, int& status) {
    if (!stage_arg(result, len, text)) {
        status = ERR_TOOSMALL;
        return;
    }
    exppath(result, status, len);
}

void wfbdel(std::string_view name, int& status) {
    constexpr std::size_t LEN = 383;
    char buf[LEN];
    fexppath(name, buf, LEN, status);
    // A name with an undefined part is still tried, with its placeholder in it.
    if (status != OK && status != ERR_UNDEF) return;
    std::string expanded(trim_arg(std::string_view(buf, LEN)));
    // A comma shows that the name expanded to a list, so fexpname is asked for one name, starting
    // from the original text.
    if (expanded.find(',') != std::string::npos) {
        int s = OK;
        fexpname(name, buf, LEN, s);
        expanded.assign(trim_arg(std::string_view(buf, LEN)));
        // An undefined part is accepted here once a single name has come out. The assignment below
        // then also drops the ERR_UNDEF of the first expansion.
        if (s == ERR_UNDEF && expanded.find(',') == std::string::npos) s = OK;
        if (s != OK) {
            status = s;
            return;
        }
        status = s;
    }
    std::optional<std::string> real = resolve_existing(expanded);
    // A name that is not found and a failed unlink give the same status. After a deletion the
    // status is OK, or ERR_UNDEF from an expansion without a comma.
    if (!real || ::unlink(real->c_str()) != 0) status = ERR_NOFILE;
}

int min_int(int a, int b) { return a < b ? a : b; }

}  // namespace support
