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

// Why an image (one CheckElfImage accepts) does not export a function named symbol where the
// dynamic loader looks for it, or "" when it does: a defined global or weak function of
// default or protected visibility, found through the hash table (GNU or SysV) of the image's
// dynamic segment, as dlsym would find it. Only asks the reader for bytes inside the image;
// a chain that never ends or points outside it is a refusal, not a hang.
std::string CheckExportedFunction(const ImageReader& read, uint64_t imageSize, const char* symbol);

// A library file opened for loading, or the one line saying why it is not to be loaded.
//
// The file is found from a folder tree the program trusts, by a path relative to it, one
// folder at a time, each opened and looked at through its own descriptor: the tree's folder
// and every folder below it on the way must be owned by the user or root and writable by
// nobody else (a folder writable by its group only when that group is the user's own), since
// whoever may write a folder may put another file in its place. The file itself must be a
// regular file (a FIFO or device is never opened), owned by the user or root, not writable by
// its group or by others, and whole by CheckElfImage.
class LibraryFile {
  public:
    // relative: file names separated by '/', none of them "..".
    LibraryFile(const std::string& tree, const std::string& relative);
    ~LibraryFile();
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string& Why() const { return why_; }
    // The file as the table names it: tree/relative.
    const std::string& Path() const { return path_; }
    // Why the file does not export the function symbol (CheckExportedFunction), or "". A
    // library's constructors run inside dlopen, so this is asked before it: a library that is
    // not the kind the table looks for never runs any of its code.
    std::string WhyNotExporting(const char* symbol) const;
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
    std::string path_;
    std::string why_;  // before fd_: the opening fills it
    int fd_ = -1;
};

}  // namespace tg
