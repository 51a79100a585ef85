#pragma once
// What a path names, in the words the table's refusals use ("a FIFO, not a regular file"): the
// files it reads beside itself and the props component are taken only when they are regular.

#include <sys/types.h>

namespace tg {

// "a folder", "a FIFO", "a character device", "a block device", "a socket", "a regular file",
// or "something else", for a mode as stat gives it.
const char* FileKindOf(mode_t mode);

}  // namespace tg
