/*
 * Keeps two message tables for the process and offers loading, lookup and release for each. The
 * path table is filled from a directory list and read by key; the file table is filled from one
 * directory and read by index or key. The functions with a status argument wrap these for callers
 * with fixed-length buffers, and deliver writes their results. Before any load both tables are
 * null, and lookups then find nothing.
 */
#include "support/msgtables.h"

#include <cstring>
#include <string>

#include "support/expand.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {
MsgTable* g_path_table = nullptr;
MsgTable* g_file_table = nullptr;
}  // namespace

int load_message_path(std::string_view file_name, std::string_view list) {
    // A blank name counts as success and loads nothing.
    if (trim_arg(file_name).empty()) return 0;
    std::string f(trim_arg(file_name));
    std::string l(trim_arg(list));
    if (exppath_c(f, MSG_PATH_LEN) != OK || exppath_c(l, MSG_PATH_LEN) != OK) return -1;
    g_path_table = load_path_list(g_path_table, l, f);
    return g_path_table ? 0 : -1;
}

int load_message_file(std::string_view file_name, std::string_view directory) {
    std::string f(trim_arg(file_name));
    std::string d(trim_arg(directory));
    // The 2 covers the '/' and the NUL, so the copy into buf below fits.
    if (f.size() + d.size() + 2 > MSG_PATH_LEN) return -1;
    std::string name = d + "/" + f;
    char buf[MSG_PATH_LEN];
    std::memcpy(buf, name.c_str(), name.size() + 1);
    if (expand_file_name(buf, MSG_PATH_LEN) != OK) return -1;
    MsgTable* r = load_messages(g_file_table, trim_arg(buf));
    // A missing file gives null only while there is no table; over an existing one it counts as
    // success. On null the old table is kept.
    if (r) g_file_table = r;
    return r ? 0 : -1;
}

const char* message_lookup(std::string_view section, std::string_view key) {
    return msg_value(g_path_table, msg_section_index(g_path_table, section), key);
}

const char* file_message_at(std::string_view section, int i) {
    return msg_text_at(g_file_table, msg_section_index(g_file_table, section), i);
}

const char* file_message_lookup(std::string_view section, std::string_view key) {
    return msg_value(g_file_table, msg_section_index(g_file_table, section), key);
}

void free_path_messages() {
    msg_table_free(g_path_table);
    // Reset so that the next load starts a new table instead of using the freed one.
    g_path_table = nullptr;
}

void free_file_messages() {
    msg_table_free(g_file_table);
    g_file_table = nullptr;
}

namespace {
void deliver(const char* v, char* buf, std::size_t len, int& status) {
    if (!v) {
        status = ERR_UNDEF;
        return;
    }
    // A value of exactly len characters fits, as no NUL is asked for. On either error buf is left
    // as it was.
    if (std::strlen(v) > len) {
        status = ERR_TOOSMALL;
        return;
    }
    pad_out(buf, len, v);
    status = OK;
}
}  // namespace

void getmsg(std::string_view section, char* buf, std::size_t len, int& status) {
    std::string sec(trim_arg(section));
    if (sec.size() >= 128) {
        status = ERR_TOOSMALL;
        return;
    }
    // buf brings the key in and takes the value out, so the key is copied before deliver
    // overwrites it.
    std::string key(trim_arg(std::string_view(buf, len)));
    deliver(message_lookup(sec, key), buf, len, status);
}

void getmsgi(std::string_view section, int i, char* buf, std::size_t len, int& status) {
    std::string sec(trim_arg(section));
    if (sec.size() >= 128) {
        status = ERR_TOOSMALL;
        return;
    }
    deliver(file_message_at(sec, i), buf, len, status);
}

void fgetmsg(std::string_view section, std::string_view key, char* buf, std::size_t len, int& status) {
    // getmsg reads its key from buf, so the buffer must have room for the key as well as for the
    // value.
    if (!stage_arg(buf, len, key)) {
        status = ERR_TOOSMALL;
        return;
    }
    getmsg(section, buf, len, status);
}

void fgetmsgi(std::string_view section, int i, char* buf, std::size_t len, int& status) {
    getmsgi(section, i, buf, len, status);
}

void floadmsgpath(std::string_view file_name, std::string_view list, int& status) {
    if (trim_arg(file_name).size() >= 128 || trim_arg(list).size() >= 128) {
        status = ERR_TOOSMALL;
        return;
    }
    status = load_message_path(file_name, list) == 0 ? OK : ERR_READ;
}

void floadmsgfile(std::string_view file_name, std::string_view directory, int& status) {
    if (trim_arg(file_name).size() >= 128 || trim_arg(directory).size() >= 128) {
        status = ERR_TOOSMALL;
        return;
    }
    status = load_message_file(file_name, directory) == 0 ? OK : ERR_READ;
}

}  // namespace support
