// ZBFFileImp and the process that opened it: the tie made by an open or
// attach and ended by close or detach, the checks that refuse every other
// process (a forked child, whose copy of the object still holds the
// parent's stacks, positions and settings), also on the members the file
// has from ZFile, and the child's way of letting go of its copy.
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/zip/process.h"

bool ZBFFileImp::foreign() const
{
    return Zarn::zip::foreign_process(owner_);
}

void ZBFFileImp::require_owner() const
{
    Zarn::zip::require_process(owner_);
}

void ZBFFileImp::open_here(const std::function<void()>& open)
{
    require_owner();
    owner_ = ZProcessToken::current();
    try {
        open();
    } catch (...) {
        // A file left open (a second open, a header that did not read)
        // stays this process's until it is closed.
        if (!ZFile::is_open())
            owner_ = ZProcessToken();
        throw;
    }
}

void ZBFFileImp::let_go_foreign() noexcept
{
    // The file, its offset and its lock belong to the opener, which goes on
    // with them; this copy holds no descriptor of it (the fork closed it).
    // Only the stacks are cut off, so that none reaches the file.
    *file_link_ = nullptr;
    stacks_.clear();
    handed_out_.clear();
}

const std::map<std::string, std::string>& ZBFFileImp::string_map() const
{
    require_owner();
    return string_map_;
}

uint32_t ZBFFileImp::format_version() const
{
    require_owner();
    return format_version_;
}

uint64_t ZBFFileImp::tell() const
{
    require_owner();
    return ZFile::tell();
}

uint64_t ZBFFileImp::seek(uint64_t position)
{
    require_owner();
    return ZFile::seek(position);
}

void ZBFFileImp::read(void* buffer, unsigned count)
{
    require_owner();
    ZFile::read(buffer, count);
}

void ZBFFileImp::write(const void* buffer, unsigned count)
{
    require_owner();
    ZFile::write(buffer, count);
}

void ZBFFileImp::check_read_length(uint64_t count) const
{
    require_owner();
    ZFile::check_read_length(count);
}

// The string helpers go through the checked members above, but a text of
// no bytes would not reach them.
void ZBFFileImp::write_str(const std::string& text, bool with_length)
{
    require_owner();
    ZFile::write_str(text, with_length);
}

void ZBFFileImp::read_str(std::string& text, unsigned length)
{
    require_owner();
    ZFile::read_str(text, length);
}

unsigned ZBFFileImp::get_chunk_size() const
{
    require_owner();
    return ZFile::get_chunk_size();
}
