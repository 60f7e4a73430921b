#ifndef ZARNIO_ERROR_LAST_ERROR_H
#define ZARNIO_ERROR_LAST_ERROR_H

#include <string>

namespace Zarn {

// Stores the code and text of a produced report as the process-wide last
// error. Thread-safe.
void store_last_error(int code, const std::string& text);

}  // namespace Zarn

#endif
