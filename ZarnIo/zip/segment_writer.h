#ifndef ZARNIO_ZIP_SEGMENT_WRITER_H
#define ZARNIO_ZIP_SEGMENT_WRITER_H

#include <zlib.h>

#include <memory>

#include "ZarnIo/ZZippedSegment.h"

namespace Zarn {
namespace zip {

class ParallelDeflate;

// zlib refused to compress: "Zip error (id: %d)!" (-10) with its result.
[[noreturn]] void zip_write_error(int result);

}  // namespace zip
}  // namespace Zarn

// The compression side of a segment written at a level above 0. The stream
// is compressed either by zlib's deflate stream here (serial) or by the
// workers (parallel); the choice is made at the first write and kept to the
// end, since both give the same bytes only from the stream's start.
struct ZZippedSegment::Writer final {
    // Output room kept free for the deflate call that ends a block: larger
    // than anything deflate can still hold back once all input is in (its
    // pending buffer, one block's symbols and the look-ahead), so that the
    // flush always completes in one call and never repeats its empty block.
    // The segment's output buffer is never smaller.
    static constexpr unsigned flush_room = 1u << 20;

    // Throws zip_write_error when zlib refuses the level.
    explicit Writer(int level);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The serial stream; its output goes through the segment's buffer.
    z_stream deflater;
    // Set when the workers compress this stream.
    std::unique_ptr<Zarn::zip::ParallelDeflate> parallel;
    // The stream's end has been made: it takes no more data.
    bool finished = false;

    // Called while a failure that came after the stream had taken input is
    // thrown: the file misses output that the stream can never make again,
    // so it is broken for good, keeping the failure's code and system error.
    void break_stream() noexcept;
    // Throws "Compressed data incomplete after a failed write!" with the
    // breaking failure's code and system error, when broken.
    void refuse_when_broken() const;

private:
    int broken_code_ = 0;  // 0: sound
    int broken_os_error_ = 0;
};

#endif
