#ifndef ZARNIO_ZARNEXPORT_H
#define ZARNIO_ZARNEXPORT_H

// ZARN_API marks every public symbol of libZarnIo; the library is built with
// hidden visibility, so everything else stays internal.
#define ZARN_API __attribute__((visibility("default")))

// Plain entries that clients find by their undecorated names.
#define ZARN_C_API extern "C" ZARN_API

#endif
