#pragma once
// A shared library file checked before it is loaded. The dynamic loader maps the file's
// segments into the process, and a file cut short inside one ends the program with SIGBUS the
// first time a page past its end is touched, inside dlopen; a file that other users may write
// can be changed after any check. So the file is opened once, checked through that
// descriptor, and loaded from that same descriptor: what was checked is what is loaded, even
// if the name is pointed elsewhere meanwhile.
//
// No Qt here: the check is shared by the props loader and a fuzz target.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tg {

// Reads size bytes at offset of an image into out; false when they cannot all be read.
using ImageReader = std::function<bool(uint64_t offset, void* out, std::size_t size)>;

// Why an image of imageSize bytes is not a shared library that this process could map whole,
// or "" when it is: an ELF header of the program's own class, byte order and processor
// describing a shared library; its program and section header tables within the image; every
// segment's bytes within the image, each loaded one no larger in the file than in memory, and
// at least one loaded segment. Offsets and sizes are checked without overflow. Only asks the
// reader for bytes inside the image.
std::string CheckElfImage(const ImageReader& read, uint64_t imageSize);

// A library file opened for loading, or the one line saying why it is not to be loaded: it
// must be a regular file (not a FIFO, device or folder), not writable by group or others, and
// whole by CheckElfImage. A FIFO or device is never opened.
class LibraryFile {
  public:
    explicit LibraryFile(const std::string& path);
    ~LibraryFile();
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string& Why() const { return why_; }
    // The name under which dlopen opens the very file that was checked (through /proc, by the
    // open descriptor), while this object lives.
    std::string LoadName() const;
    // Called once the library loaded under LoadName() has been closed: the dynamic loader
    // knows a library by the name it was opened under, and one that stays resident (a C++
    // library with unique symbols is never unloaded) would be handed back for any later file
    // opened under that name. So if it stays, so does the descriptor, and its number is never
    // given to another file.
    void AfterUnload();

  private:
    std::string why_;  // before fd_: the opening fills it
    int fd_ = -1;
};

}  // namespace tg
