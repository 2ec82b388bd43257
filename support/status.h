// Status codes shared by every routine of the support library.
// 0 is success; failures are the negative codes below.
#pragma once

namespace support {

enum Status : int {
    OK = 0,
    ERR_FAIL = -1,
    ERR_BADUNIT = -11,
    ERR_NOTOPEN = -12,
    ERR_BADMODE = -13,
    ERR_UNITBUSY = -14,
    ERR_NOFILE = -21,
    ERR_CREATE = -22,
    ERR_EOF = -23,
    ERR_READ = -25,
    ERR_WRITE = -26,
    ERR_NOTREC = -27,
    ERR_SYNTAX = -31,
    ERR_TOOSMALL = -32,
    ERR_TYPE = -33,
    ERR_PASTEND = -34,
    ERR_NOMEM = -41,
    ERR_TOOLONG = -42,
    ERR_UNDEF = -43,
    ERR_UNRESOLVED = -44,
};

}  // namespace support
