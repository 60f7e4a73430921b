#ifndef ZARN_TESTS_JSON_EXPAT_CHECK_H
#define ZARN_TESTS_JSON_EXPAT_CHECK_H

#include <string>

#include "tests/support/temp_dir.h"

namespace zarn_test {

// Documents collected in a temporary folder for expat to judge, through
// Debian's Python and tests/json/support/expat_well_formed.py.
class ExpatCheck {
public:
    void add(const std::string& document);

    // True when expat parsed every document added; the script prints the
    // name and error of each that is not well-formed.
    bool all_well_formed() const;

private:
    TempDir folder_;
    unsigned count_ = 0;
};

}  // namespace zarn_test

#endif
