#ifndef ZARNIO_ZZIPPEDSEGMENT_H
#define ZARNIO_ZZIPPEDSEGMENT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZProcessToken.h"
#include "ZarnIo/ZarnExport.h"

// A byte stream in one stretch of a ZFile, stored plainly (level 0 or less)
// or compressed as one zlib stream (levels 1 to 9).
//
// A compressed segment written with a flush block size B above 0 is fully
// flushed at every multiple of B uncompressed bytes; the compressed offset
// (from the segment's first byte) of each block start after the first is
// recorded in the flush-position table. A reader given the table restarts
// decompression at the block that holds a seek target, so random access
// costs at most one block of decompression. Such blocks are compressed and
// decompressed on several cores when the process has them; the bytes written
// are the same either way.
//
// Writing: init_w, optionally set_flush_block_size, write..., write_end, then
// get_flush_positions. Reading: init_r, set_flush_positions when B was above
// 0, then seek and read in any order. Errors are ZarnError with the codes -1
// (misuse, bounds), -3 (file transfer, system error attached), -4 (flush
// table), -10 (compressed data). After an error the segment keeps its state;
// its position counts the bytes that were taken.
//
// A compressed read that ends at the maximum size checks that the stream
// ends there ("Inconsistency in segment!" when it goes on, or stops without
// its end) and, when its decoder has run from the stream's start (the read
// began at position 0, or went on from reads that did), that the Adler-32
// of all data matches the trailer ("Zip error (-3): incorrect data check!").
// A read that starts part way into the stream cannot be checked against the
// Adler-32: the stream has no checksum per block.
//
// A writing segment gathers small pieces (stored) and its compressed output
// in a buffer of the file's chunk size and writes them at its own place in
// the file when the buffer fills, at write_end and at end(); a failed
// transfer keeps them held for the next attempt. Until then the file may be
// read and moved elsewhere freely, but not written at or after the segment.
//
// A refused transfer of stored bytes, and one of write_end in a stream
// compressed serially, may be repeated. A compressed stream whose write
// failed after it had taken input (zlib's or the workers', whose blocks are
// then dropped) misses data in the file for good: every later write and
// write_end throws "Compressed data incomplete after a failed write!" with
// the code (-3 for a transfer) and system error of that failure, until the
// next init_w.
//
// Copies take the settings, positions and table but neither the file nor the
// zlib state: a copy is not initialized until init_r or init_w.
//
// A segment belongs to the process that initialized it. In any other (a
// forked child, where blocks handed to the parent's workers never finish)
// write, write_end, refuse_when_broken, read, seek, set_flush_block_size and
// set_flush_positions throw ZarnError (-1) "The file belongs to the process
// that opened it!" at once, touching neither the file nor the workers; end()
// and the destructor there only release this process's copy, writing
// nothing; init_w and init_r make the segment the caller's.
//
// Thread safety: none; a segment and its file are used by one thread at a
// time. Compressed blocks handed to the process's workers may still be with
// them when a write returns: a later write, write_end or end() puts them
// down in the file.
class ZARN_API ZZippedSegment : public ZFileAccess {
public:
    ZZippedSegment();
    ZZippedSegment(const ZZippedSegment& other);
    ZZippedSegment& operator=(const ZZippedSegment& other);
    ~ZZippedSegment() override;

    // Opens the segment for writing at the file's position; returns that
    // position. maximum_size (0xFFFFFFFF: none) bounds the uncompressed size.
    // Throws "Trying to write in read mode!" for a file in mode 0, "File not
    // open!", "Failed seeking in file!" (-3), and "Zip error (id: %d)!" (-10)
    // when zlib refuses the level (above 9).
    uint64_t init_w(ZFile& file, int level, unsigned maximum_size);
    // Opens the segment over length bytes from begin for reading. Throws
    // "File not open!" and "Zip error (%d)!" (-10) when zlib cannot start.
    void init_r(ZFile& file, int level, uint64_t begin, uint64_t length, unsigned maximum_size);

    // Writes count bytes; write_end() finishes the stream, leaves the file
    // right behind it and returns the segment's size in the file.
    void write(const void* data, unsigned count) override;
    uint64_t write_end();
    // Write mode: throws what write and write_end throw once the compressed
    // stream is broken (see above), so that a caller can tell before it
    // checks its own counts; nothing otherwise.
    void refuse_when_broken() const;
    // Reads exactly count bytes at the position.
    void read(void* data, unsigned count) override;
    // Read mode only; the target must be below the maximum size. Returns it.
    uint64_t seek(uint64_t position) override;
    uint64_t tell() const override { return position_; }

    // Write mode, before the first byte: blocks of block_size bytes (0: none).
    void set_flush_block_size(uint64_t block_size);
    // Read mode: the table written with block_size. Throws "Invalid flush
    // positions!" (-4) unless every entry is above 0, below the length and
    // above the one before, there are at most maximum size div B of them,
    // and B is above 0 when there are any.
    void set_flush_positions(const std::vector<uint64_t>& positions, uint64_t block_size);
    const std::vector<uint64_t>& get_flush_positions(uint64_t& block_size) const;

    // Writes what is held (when the file takes it), then releases the zlib
    // state, the buffers and the table and forgets the file; an unfinished
    // stream stays unfinished in the file. The destructor only releases, so
    // a segment may outlive its file.
    void end();
    // 0 not initialized, 1 reading, 2 writing.
    int is_initialized() const;
    // Where the next byte goes (writing) or comes from (reading) in the file.
    uint64_t get_cur_pos_file() const { return writing_ ? file_pos_ + held_ : file_pos_; }
    uint64_t get_beg_pos_file() const { return begin_; }

protected:
    void initialize(ZFile& file, int level, uint64_t begin, uint64_t length, bool writing,
                    unsigned maximum_size);
    void check_read_length(uint64_t count) const override;

private:
    // The compression side of a writing and the decoding side of a reading
    // compressed segment.
    struct Writer;
    struct Reader;
    // One read of compressed data: input, decoding, the workers' runs and
    // the checks where the read ends.
    class CompressedRead;

    // A maximum size that bounds nothing.
    static constexpr unsigned no_limit = 0xFFFFFFFFu;

    void release();
    // Throws the ownership error in a process other than the one that
    // initialized the segment.
    void require_own_process() const;
    // Throws that error, then "File not open!" when not initialized.
    void require_initialized() const;
    void seek_file(uint64_t position);
    void write_stored(const unsigned char* data, unsigned count);
    void read_stored(unsigned char* data, unsigned count);
    void deflate_piece(const unsigned char* data, unsigned count, bool full_flush);
    void deflate_finish();
    int deflate_step(int flush);
    void parallel_write(const unsigned char* data, unsigned count);
    void settle_blocks();
    void flush_output();
    void read_compressed(unsigned char* data, unsigned count);
    void restart_decoder(uint64_t position, uint64_t offset);

    ZFile* file_ = nullptr;
    unsigned max_size_ = no_limit;
    uint64_t length_ = ~uint64_t(0);
    uint64_t position_ = 0;
    bool writing_ = false;
    uint64_t begin_ = 0;
    uint64_t file_pos_ = 0;
    int level_ = 0;
    std::unique_ptr<unsigned char[]> io_;
    unsigned io_size_ = 0;
    std::unique_ptr<unsigned char[]> skip_;
    unsigned skip_size_ = 0;
    // Compressed input held in io_ at [held_start_, held_start_ + held_)
    // (reading), or output not yet in the file at [0, held_) (writing).
    unsigned held_ = 0;
    unsigned held_start_ = 0;
    uint64_t block_size_ = 0;
    std::vector<uint64_t> flush_positions_;
    std::unique_ptr<Writer> writer_;
    std::unique_ptr<Reader> reader_;
    // The process that initialized the segment; empty while not initialized.
    ZProcessToken process_;
};

#endif
