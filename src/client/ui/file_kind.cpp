/*
 * Tests the type bits of a stat mode one by one; a symbolic link's mode falls through to the last
 * answer.
 */
#include "ui/file_kind.h"

#include <sys/stat.h>

namespace tg {

const char* FileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

}  // namespace tg
