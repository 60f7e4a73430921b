#ifndef ZARNIO_ZARNLIMITS_H
#define ZARNIO_ZARNLIMITS_H

// The bounds the library puts on what it reads and holds. Every reader of
// outside input (JSON, XML, property XML, unit expressions, property paths,
// stack files, host messages) checks against these and reports a clear
// error instead of recursing or allocating without end.

#include <cstdint>

// The deepest nesting a reader accepts and a tree may have: containers of a
// JSON text, elements of an XML text, segments of a property path. Copying,
// comparing, writing and destroying a tree recurse once per level.
constexpr unsigned ZARN_MAX_NESTING_DEPTH = 512;

// The deepest nesting of a unit expression: each '*', '/', '^' and stripped
// pair of enclosing brackets is one level. Real unit texts use a handful;
// the bound also keeps the parser's work linear in the length of the text.
constexpr int ZARN_MAX_UNIT_EXPRESSION_DEPTH = 64;

// The most attributes one element of a property XML document may carry
// (the library writes at most seven): the XML parser compares each new
// attribute's name with all before it.
constexpr int ZARN_MAX_XML_ATTRIBUTES = 256;

// What the extents of property XML may create beyond the document's own
// length, summed over one document: the padding of a text to its "size"
// and the structs of a struct array that has no fields.
constexpr std::uint64_t ZARN_XML_SIZE_ALLOWANCE = 1048576;

// The largest count, extent or byte size: counts stay 32-bit in files, on
// the wire and in Python, so a stack holds at most this many bytes and an
// array at most this many elements.
constexpr std::uint64_t ZARN_MAX_COUNT = 0xFFFFFFFFu;

// The most memory the channel and plane elements of the OME element of a
// stored description take together, whatever its reader allows: it has one
// plane per Z, T and C combination, and a stack head of a few bytes could
// otherwise cost hours and gigabytes to open. The stack keeps its sizes;
// its OME lists stop here.
constexpr std::uint64_t ZARN_MAX_STORED_OME_BYTES = std::uint64_t(2) << 30;

// The memory the OME lists of the stacks read from one file may take
// together: this many times the file's size, or ZARN_OME_BUDGET_FLOOR
// bytes for a small file (and never more than ZARN_MAX_STORED_OME_BYTES
// per stack). The sizes in a stack head cost a few bytes whatever lists
// they declare, and so do the compressed samples of blank planes; a
// legitimate file of one-sample float channels holds 4 bytes per channel
// and needs 4,864 bytes of lists for it (the channel and its plane). The
// floor keeps 65,536 planes, or 24,144 channels with their planes; the
// lists are built only when looked at, and then once.
constexpr std::uint64_t ZARN_OME_BUDGET_RATIO = 1792;
constexpr std::uint64_t ZARN_OME_BUDGET_FLOOR = std::uint64_t(112) << 20;

// The memory one element of the OME channel list and of the plane list
// takes, with its entry in the list, charged against that budget and
// against ZARN_MAX_STORED_OME_BYTES. A channel is a JSON object of
// seventeen members and a content object of four (about 2,850 bytes with
// glibc's allocator), a plane one of thirteen (about 1,680 bytes).
constexpr std::uint64_t ZARN_OME_CHANNEL_COST = 3072;
constexpr std::uint64_t ZARN_OME_PLANE_COST = 1792;

// How long a fork() of a process that holds stack files waits at most for
// the child to close its copies of their descriptors, which it does before
// anything else (a few microseconds once it runs). Past it, fork() returns
// anyway: the child then still holds the locks for a moment, and a file
// closed and opened again at once may find itself locked.
constexpr int ZARN_FORK_RELEASE_WAIT_MS = 10000;

#endif
