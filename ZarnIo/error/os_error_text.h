#ifndef ZARNIO_ERROR_OS_ERROR_TEXT_H
#define ZARNIO_ERROR_OS_ERROR_TEXT_H

#include <string>

namespace Zarn {

// The system's text for an errno value; "Unknown system error." when the
// system gives none.
std::string os_error_text(int error_number);

}  // namespace Zarn

#endif
