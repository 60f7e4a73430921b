#ifndef ZARNIO_ZIP_SEGMENT_READER_H
#define ZARNIO_ZIP_SEGMENT_READER_H

#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/zip/inflater.h"
#include "ZarnIo/zip/parallel_inflate.h"

namespace Zarn {
namespace zip {

// zlib refused to decompress: "Zip error (%d)!" (-10) with its result.
[[noreturn]] void zip_read_error(int result);
// The same for a decoder's result; a stream whose Adler-32 did not match
// says so: "Zip error (-3): incorrect data check!" (-10).
[[noreturn]] void zip_read_error(int result, const Inflater& decoder);

}  // namespace zip
}  // namespace Zarn

// The decoding side of a segment read at a level above 0: the serial decoder
// with the point it last started from (a seek restarts it at a block, the
// workers' runs move it on), and the workers' runs of whole blocks.
struct ZZippedSegment::Reader final {
    // Ready at the start of the stream; throws zip_read_error when zlib
    // cannot start.
    Reader();

    Zarn::zip::Inflater decoder;
    // The decoder's counts of bytes made and taken run from here.
    Zarn::zip::StreamPoint origin;
    Zarn::zip::ParallelInflate parallel;
};

#endif
