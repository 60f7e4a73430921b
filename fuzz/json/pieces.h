#ifndef ZARNIO_FUZZ_JSON_PIECES_H
#define ZARNIO_FUZZ_JSON_PIECES_H

// Feeds a fuzz input to an incremental reader in pieces: the first byte
// picks the piece size (1 to 256 bytes), the rest is the text. Each piece is
// copied into its own buffer, so a read past its end is caught. feed(begin,
// end) advances begin; whatever it leaves unconsumed comes again at the
// start of the next piece.
#include <cstddef>
#include <cstdint>
#include <string>

template <class Feed>
void feed_in_pieces(const uint8_t* data, size_t size, Feed feed)
{
    if (size == 0)
        return;
    const std::size_t piece = std::size_t(data[0]) + 1;
    const char* next = reinterpret_cast<const char*>(data + 1);
    const char* const end = reinterpret_cast<const char*>(data + size);
    while (next != end) {
        const std::size_t n = std::size_t(end - next) < piece ? std::size_t(end - next) : piece;
        std::string copy(next, next + n);
        const char* begin = copy.data();
        feed(begin, static_cast<const char*>(begin + copy.size()));
        next += begin - copy.data();
    }
}

#endif
