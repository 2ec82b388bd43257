/*
 * Keeps a table from unit numbers to open files of three kinds and offers the opens, closes and
 * error stops that work on it. Opening a unit first closes what it held, and the new file enters
 * the table only when its open succeeded. The table owns the files, so a pointer from text_unit,
 * seg_unit or direct_unit is good only until that unit is closed or reopened. opensq and openuf
 * expand the name and add their own status rules, while io_check turns a failed status into the
 * end of the process.
 */
#include "support/seqfile.h"

#include <cstring>
#include <map>
#include <memory>
#include <variant>

#include "support/console.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/runmarker.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

using Unit = std::variant<std::unique_ptr<TextFile>, std::unique_ptr<SegFile>, std::unique_ptr<DirectFile>>;

// Never destroyed: segmented files still open get their end mark from the
// exit handler of the segmented-file layer, text files are flushed by the
// standard library at exit.
std::map<int, Unit>& units() {
    static std::map<int, Unit>* u = new std::map<int, Unit>;
    return *u;
}

// Null means either that the unit is not open or that it holds a file of another kind.
template <class T>
T* unit_as(int u) {
    auto it = units().find(u);
    if (it == units().end()) return nullptr;
    auto* p = std::get_if<std::unique_ptr<T>>(&it->second);
    return p ? p->get() : nullptr;
}

// Expanded name of an existing or new file, 200 characters at most.
constexpr std::size_t NAME_LEN = 200;

// A name that cannot be held whole is never cut: it counts as blank.
std::string expand_name(std::string_view name, int& status) {
    char buf[NAME_LEN];
    std::memset(buf, ' ', NAME_LEN);
    status = OK;
    fexpname(name, buf, NAME_LEN, status);
    // Other failures still return the name held in the buffer, which lets callers create a file
    // that does not exist yet.
    if (status == ERR_TOOLONG || status == ERR_TOOSMALL) return std::string();
    return std::string(trim_blanks(std::string_view(buf, NAME_LEN)));
}

}  // namespace

bool unit_is_open(int u) { return units().count(u) != 0; }

// Nothing is reserved: a second call before the unit is opened gives the same number. With 3 and 5
// open the result is 4.
int unilib() {
    int u = 3;
    while (unit_is_open(u)) ++u;
    return u;
}

TextFile* text_unit(int u) { return unit_as<TextFile>(u); }
SegFile* seg_unit(int u) { return unit_as<SegFile>(u); }
DirectFile* direct_unit(int u) { return unit_as<DirectFile>(u); }

int close_unit(int u, bool remove_file) {
    auto it = units().find(u);
    if (it == units().end()) return OK;
    int st = OK;
    std::string path;
    if (auto* t = std::get_if<std::unique_ptr<TextFile>>(&it->second)) {
        st = (*t)->close(remove_file);
        // A TextFile deletes its file within its own close, so the removal below is left to the
        // other two kinds.
        remove_file = false;
    } else if (auto* s = std::get_if<std::unique_ptr<SegFile>>(&it->second)) {
        // The path is copied now because erasing the entry destroys the object that holds it.
        path = (*s)->path();
        st = (*s)->close();
    } else if (auto* d = std::get_if<std::unique_ptr<DirectFile>>(&it->second)) {
        path = (*d)->path();
        st = (*d)->close();
    }
    // The unit is freed even when the close failed. The file is removed only after that, and a
    // failed removal replaces the close status.
    units().erase(it);
    if (remove_file && !path.empty() && std::remove(path.c_str()) != 0) st = ERR_FAIL;
    return st;
}

int open_text_unit(int u, const std::string& path, TextOpen how) {
    if (u < 1) return ERR_BADUNIT;
    close_unit(u);
    auto f = std::make_unique<TextFile>();
    int st = f->open(path, how);
    // After a failed open the unit stays empty, since its earlier file is already closed and the
    // new object is destroyed on return.
    if (st == OK) units()[u] = std::move(f);
    return st;
}

int open_seg_unit(int u, const std::string& path, bool for_writing) {
    if (u < 1) return ERR_BADUNIT;
    close_unit(u);
    auto f = std::make_unique<SegFile>();
    int st = for_writing ? f->open_write(path) : f->open_read(path);
    if (st == OK) units()[u] = std::move(f);
    return st;
}

int open_direct_unit(int u, const std::string& path, int record_length, DirectOpen how) {
    if (u < 1) return ERR_BADUNIT;
    close_unit(u);
    auto f = std::make_unique<DirectFile>();
    int st = f->open(path, record_length, how);
    if (st == OK) units()[u] = std::move(f);
    return st;
}

// Statuses: 0 open and positioned; 1 the open failed, or a blank name in
// mode 2 or 3; 2 the old file could not be deleted (mode 2); 3 mode 1 and no
// such file, or a blank name; 4 positioning at the end failed (mode 3);
// 5 rewinding failed.
void opensq(int unit, std::string_view name, int mode, int& status) {
    // The lookup status is not used further: a name too long to hold comes back empty and is
    // handled as a blank one.
    int lookup = OK;
    std::string expanded = expand_name(name, lookup);
    status = OK;
    int m = mode < 0 ? -mode : mode;
    std::string excerpt(trim_blanks(std::string_view(expanded).substr(0, 64)));
    // Checked before the unit is touched. A mode outside 1 to 3 stops the program even when the
    // caller asked for a status.
    if (m < 1 || m > 3) errfa1("opensq(" + excerpt + ")", "mode=%", m);

    // r is set before each step to the status to report if that step fails. Replacing an old file
    // in mode 2 takes it through 1 for the open, 2 for the delete, 1 for the new open, 5 for the
    // rewind and then 0.
    int r = 0;
    if (expanded.empty()) {
        r = m == 1 ? 3 : 1;
    } else {
        // Asked before the open, because a file created by the open would otherwise count as an
        // old one.
        bool existed = resolve_existing(expanded).has_value();
        if (m == 1 && !existed) {
            r = 3;
        } else {
            r = 1;
            // Appending needs a file open for writing, not one that reads only.
            int st = open_text_unit(unit, expanded, m == 3 ? TextOpen::append : TextOpen::either);
            if (st == OK) {
                TextFile* f = text_unit(unit);
                if (m == 2 && existed) {
                    r = 2;
                    // This destroys the TextFile f points to, so f is fetched again after the new
                    // open. If the delete fails, r stays 2 and f is not used again.
                    if (close_unit(unit, true) == OK) {
                        r = 1;
                        if (open_text_unit(unit, expanded, TextOpen::write_new) == OK) r = 5;
                        f = text_unit(unit);
                    }
                } else {
                    r = 5;
                }
                if (r == 5 && f) {
                    if (m == 3) {
                        r = 4;
                        if (f->seek_end() == OK) r = 0;
                    } else if (f->rewind() == OK) {
                        r = 0;
                    }
                }
            }
        }
    }

    if (mode < 0) {
        // status was already set to OK at the top.
        if (r == 0) return;
        // The name goes into the message as it stands: only the template's
        // own '%' signs take the values.
        errfat_text("opensq", "Fichier " + excerpt + fill_values(" iomode= %, err= %", {m, r}));
    }
    status = r;
    // A failed call leaves the unit closed. That includes a blank or missing name, where the file
    // the unit held before the call is closed here.
    if (r != 0 && unit_is_open(unit)) close_unit(unit);
}

void ouvseq(int unit, std::string_view name, int mode, int& status) { opensq(unit, name, mode, status); }

void existf(std::string_view name, int& flag) {
    // Through the name lookup, so long expanded names are tested whole.
    constexpr std::size_t LEN = 384;
    char buf[LEN];
    int st = OK;
    fexpname(name, buf, LEN, st);
    // Any failure of the lookup gives 0, a name too long for the buffer included.
    flag = st == OK ? 1 : 0;
}

void openuf(int unit, std::string_view name, int mode, int& status) {
    std::string expanded = expand_name(name, status);
    // Callers see only two values, OK or ERR_NOFILE.
    if (status != OK && status != ERR_NOFILE) status = ERR_NOFILE;
    if (mode == 2) {
        // The result of the delete is ignored, since opening for writing truncates a file that is
        // still there. In mode 2 status tells whether the file existed before, so ERR_NOFILE is
        // normal for a new one.
        int del = OK;
        wfbdel(expanded, del);
        if (open_seg_unit(unit, expanded, true) != OK)
            runtime_error_stop('F', RTE_WRITE_FAILED, "open", std::to_string(unit) + ", " + expanded,
                               "cannot create file");
        return;
    }
    // Returns before the unit is touched, so a file it already holds stays open.
    if (status != OK) return;
    if (open_seg_unit(unit, expanded, false) != OK)
        runtime_error_stop('F', RTE_OPEN_MISSING, "open", std::to_string(unit) + ", " + expanded, "cannot open file");
}

void io_check(int status, std::string_view operation, int unit) {
    if (status == OK) return;
    // These defaults serve ERR_READ and each status without a case of its own.
    int number = RTE_READ_FAILED;
    const char* message = "read failed";
    switch (status) {
        case ERR_EOF:
            number = RTE_END_OF_FILE;
            message = "end of file";
            break;
        case ERR_NOFILE:
            number = RTE_OPEN_MISSING;
            message = "file not found";
            break;
        case ERR_CREATE:
        case ERR_WRITE:
            number = RTE_WRITE_FAILED;
            message = "write failed";
            break;
        case ERR_BADUNIT:
            number = RTE_BAD_RECORD_NUMBER;
            message = "record number below 1";
            break;
        case ERR_SYNTAX:
            number = RTE_BAD_VALUE;
            message = "bad value in list input";
            break;
        case ERR_NOTOPEN:
            number = RTE_NOT_OPEN;
            message = "unit not open";
            break;
        default: break;
    }
    std::string where = "unit " + std::to_string(unit);
    std::string path;
    // A unit holds one kind of file, so at most one of these lookups finds a path. The unit must
    // still be open for the message to name its file.
    if (TextFile* t = text_unit(unit)) path = t->path();
    if (SegFile* g = seg_unit(unit)) path = g->path();
    if (DirectFile* d = direct_unit(unit)) path = d->path();
    if (!path.empty()) where += ", file " + path;
    runtime_error_stop('F', number, operation, where, message);
}

}  // namespace support
