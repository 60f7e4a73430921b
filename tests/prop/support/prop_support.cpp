/*
 * Turns a ZarnError into its text; other exception types pass through.
 */
#include "prop_support.h"

#include "ZarnIo/ZarnError.h"

std::string zarn_message(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZarnError& e) {
        return e.get_msg();
    }
    return "";
}
