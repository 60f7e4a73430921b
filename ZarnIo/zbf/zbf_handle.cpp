// ZBFFile, the shared handle of a ZBF file, and the texts of the ZBF error
// codes.
#include <cstdio>
#include <string>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnError.h"

ZBFFile::ZBFFile() : file_(new ZBFFileImp()) {}

ZBFFile::ZBFFile(const ZPropstring& path, ZFile::mode mode) : file_(new ZBFFileImp())
{
    file_->open(path, mode);
}

void ZBFFile::open(const ZPropstring& path, ZFile::mode mode)
{
    file_.reset();
    file_.reset(new ZBFFileImp());
    try {
        file_->open(path, mode);
    } catch (...) {
        // The failed file lets go of its descriptor and lock at once.
        file_.reset(new ZBFFileImp());
        throw;
    }
}

void ZBFFile::reset()
{
    file_.reset();
}

namespace {

const char* code_text(int code)
{
    switch (code) {
    case -11: return "Operation cancelled by caller";
    case -10: return "Error in zbf filter queue";
    case -9: return "Problem with zbf handle";
    case -8: return "Invalid string buffer supplied";
    case -6: return "Stack index error";
    case -5: return "Error during type conversion";
    case -4: return "Error in file format";
    case -3: return "Filesystem error";
    default: return "Error in zbf routine";
    }
}

}  // namespace

const char* zarn_bf_get_errorstring(int code)
{
    // Each thread keeps its own text: callers on several threads never see
    // each other's.
    thread_local char buffer[2048];
    std::string detail;
    if (code < 0) {
        detail = "\n";
        detail += zarn_get_last_error_string();
        code = zarn_get_last_error();
    }
    if (code == 0) {
        buffer[0] = '\0';
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "Error in zbf module: %s%s", code_text(code), detail.c_str());
    return buffer;
}
