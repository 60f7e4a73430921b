#ifndef ZARNIO_JSONWRITER_H
#define ZARNIO_JSONWRITER_H

// The compact JSON text of a value: the form of every request to the host.
// No whitespace anywhere; object members in key order; strings between
// double quotes with only the backslash and the double quote escaped (every
// other byte, control characters and bytes above 127 included, is written
// as it is); integers in decimal; a whole double in fixed notation with one
// decimal ("2.0", "-0.0"), any other double as the shortest text that reads
// back to the same value ("0.1", "1e-05").
//
// Nothing is written before or after the value, and the stream is not
// flushed or inspected. A NaN or infinite double throws
// std::invalid_argument when the writer reaches it; the text written before
// it stays on the stream, without closing brackets.

#include <ostream>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"

namespace Json {

ZARN_API std::ostream& operator<<(std::ostream& os, const Value& value);
ZARN_API std::ostream& operator<<(std::ostream& os, const Object& object);

}  // namespace Json

#endif
