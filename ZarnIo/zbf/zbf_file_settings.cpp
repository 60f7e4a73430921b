// ZBFFileImp: the settings of a file (description, creator, UUID, chunk
// size, compression of new stacks, progress callback) and what it tells of
// itself (mode, number of stacks, OME root).
#include <QUuid>

#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/error/raise.h"

// Keeps the settings in memory until a later step uses them, as write_file_header() does with the
// description. Each method except progress() first checks that this process owns the file, so a
// forked child is refused before a member is read or changed. The creator and UUID go into the
// ome_ object that meta_data() hands out by reference, so a caller can still change them there.
unsigned ZBFFileImp::number_of_stacks() const
{
    require_owner();
    return unsigned(stacks_.size());
}

int ZBFFileImp::progress(unsigned bytes) const
{
    // With no callback set the result is 1; otherwise the callback's own result goes back
    // unchanged.
    return callback_ != nullptr ? callback_(bytes, callback_user_) : 1;
}

void ZBFFileImp::set_description(const std::string& description)
{
    require_owner();
    if (!writable_)
        Zarn::raise_error_code(-9, "Read-only handle specified in write function!");
    // The description lies in the header, ahead of the stacks, so its length is fixed once
    // write_file_header() has run.
    if (!header_pending_)
        Zarn::raise_error("Header already written. Cannot set file description!");
    description_ = description;
}

void ZBFFileImp::description(std::string& out) const
{
    require_owner();
    out = description_;
}

void ZBFFileImp::set_creator(const std::string& creator)
{
    require_owner();
    ome_.creator = Json::Value(creator);
}

void ZBFFileImp::set_uuid(const QUuid& uuid)
{
    require_owner();
    ome_.uuid = Json::Value(Ome::set_uuid(uuid));
}

void ZBFFileImp::set_chunk_size(unsigned bytes)
{
    require_owner();
    ZFile::set_chunk_size(bytes);
}

bool ZBFFileImp::is_attached() const
{
    require_owner();
    return !opened_by_path_;
}

void ZBFFileImp::set_progress_callback(ZBFProgressCallback callback, void* user)
{
    require_owner();
    callback_ = callback;
    callback_user_ = user;
}

void ZBFFileImp::set_compression(int type, int level)
{
    require_owner();
    compression_type_ = type;
    compression_level_ = level;
}

ZFile::mode ZBFFileImp::get_mode() const
{
    require_owner();
    return ZFile::mode(ZFile::get_mode());
}

bool ZBFFileImp::is_open() const
{
    require_owner();
    return ZFile::is_open();
}

Ome::OME<>& ZBFFileImp::meta_data()
{
    require_owner();
    return ome_;
}
