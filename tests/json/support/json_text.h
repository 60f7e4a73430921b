#ifndef ZARN_TESTS_JSON_JSON_TEXT_H
#define ZARN_TESTS_JSON_JSON_TEXT_H

#include <string>

#include "ZarnIo/Json.h"

namespace zarn_test {

// The writer's text of a value or an object.
std::string json_text(const Json::Value& value);
std::string json_text(const Json::Object& object);

}  // namespace zarn_test

#endif
