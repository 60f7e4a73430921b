/*
 * Both overloads stream into a string, so the result is exactly what the writer prints.
 */
#include "json_text.h"

#include <sstream>

#include "ZarnIo/JsonWriter.h"

namespace zarn_test {

std::string json_text(const Json::Value& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

std::string json_text(const Json::Object& object)
{
    std::ostringstream os;
    os << object;
    return os.str();
}

}  // namespace zarn_test
