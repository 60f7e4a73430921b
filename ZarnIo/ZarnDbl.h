#ifndef ZARNIO_ZARNDBL_H
#define ZARNIO_ZARNDBL_H

#include <cstdint>

#include "ZarnIo/ZarnExport.h"

// Legacy ".dbl" files: a 128-byte header (four 16-bit big-endian extents in
// the axis order 2, 1, 0, 3; four little-endian float lengths in the same
// order; byte 24 = 1 for float samples, else doubles) and the samples,
// little-endian, axis 0 fastest. Arrays of extents and lengths are in the
// axis order 0 to 3. Both functions return 0 on any failure and never
// throw; paths go to the system unchanged. Buffers this library allocates
// come from malloc/realloc: the caller frees them with free.
//
// Thread safety: both may run on several threads at once; a file being
// written is locked against other readers and writers of the library.

// Reads a ".dbl" file. *request selects what is read:
//   160, 173  header only: `data` receives the four extents;
//   170, 171, 172  header and samples into the caller's buffer `data`
//             (extents not returned) as floats, as stored, as doubles;
//   174, 175  header and samples into a new buffer as floats, as stored;
//   any other  header and samples into a new buffer as doubles.
// `lengths` receives the four physical lengths. For sample requests,
// *request is replaced by the buffer's address. Returns 1 when the file
// (header requests) or the buffer holds doubles, 2 for floats, 0 on
// failure (no file, a short header, fewer samples than the header
// announces, a null caller buffer); a failure frees what it allocated.
ZARN_C_API int zarn_dbl_read(const char* path, int* data, float* lengths, std::intptr_t* request);

// Writes a ".dbl" file from four extents (each 0 to 65535), four lengths
// and the samples: precision 0 doubles written as doubles, 1 doubles written
// as floats, any other value floats written as floats. Returns 1 on
// success; 0 on failure, before creating anything for an extent the header
// cannot hold.
ZARN_C_API int zarn_dbl_write(const char* path, const int* extents, const float* lengths,
                              const void* data, int precision);

#endif
