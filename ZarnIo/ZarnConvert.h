#ifndef ZARNIO_ZARNCONVERT_H
#define ZARNIO_ZARNCONVERT_H

#include <cstdint>

#include "ZarnIo/ZarnExport.h"

// Converts `count` elements from the code `src_type` into the code
// `dst_type`, buffer to buffer. The codes are compared exactly (no flag is
// masked off). Three modes:
//   plain  (src_imag and dst_imag null): real numeric -> real numeric,
//          real numeric -> complex numeric (imaginary part zero),
//          complex numeric -> complex numeric, and the RGB codes
//          ZARN_DT_RGB / ZARN_DT_RGB_PACKED among themselves;
//   join   (src_imag set): a plane of real parts `src` and a plane of
//          imaginary parts `src_imag`, both of the real code `src_type`,
//          into complex elements of `dst_type`;
//   split  (dst_imag set): complex elements of `src_type` into a plane of
//          real parts `dst` and a plane of imaginary parts `dst_imag`, both
//          of the real code `dst_type`.
// Values follow the element rules: integers wrap, floating point truncates
// toward zero, out-of-range values get fixed results; nothing is clamped or
// reported. A packed RGB word holds byte 0 in bits 0-7, byte 1 in bits 8-15,
// byte 2 in bits 16-23 and zero in bits 24-31.
//
// Returns 0 when the combination is supported and the conversion is done;
// -1 when it is not (both planes set, complex to real in plain mode, logical,
// char, cell, struct, array codes, RGB mixed with numeric codes, ...), in
// which case nothing is read or written. Never throws. Pointers and lengths
// are not checked: for count > 0 each buffer holds `count` elements of its
// type, and source and target do not overlap. count 0 touches no memory.
ZARN_C_API int zarn_dt_convert(int src_type, int dst_type, const void* src, void* dst,
                               uint32_t count, const void* src_imag, void* dst_imag);

#endif
