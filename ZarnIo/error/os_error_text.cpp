#include "ZarnIo/error/os_error_text.h"

#include <cstring>

namespace Zarn {

std::string os_error_text(int error_number)
{
    // g++ defines _GNU_SOURCE, so this is the GNU strerror_r: it returns the
    // text (which may or may not live in buf) and answers "Unknown error N"
    // for numbers it does not know.
    char buf[256] = {};
    const char* text = strerror_r(error_number, buf, sizeof buf);
    if (text == nullptr || *text == '\0')
        return "Unknown system error.";
    return text;
}

}  // namespace Zarn
