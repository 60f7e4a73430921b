#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "ZarnIo/ZPropstring.h"

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    ZPropstring wide(const std::string& name) const { return ZPropstring(file(name), ZPropstring::utf8); }

private:
    std::string path_;
};

std::vector<unsigned char> read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes);

// While it lives, this process may not make a file larger than the given
// size: writes past it fail (EFBIG) as they would on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
};

// Bytes with some structure and some noise, the same for the same seed.
std::vector<unsigned char> sample_bytes(size_t count, unsigned seed);

#endif
