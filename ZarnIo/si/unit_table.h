#ifndef ZARNIO_SI_UNIT_TABLE_H
#define ZARNIO_SI_UNIT_TABLE_H

#include <string>
#include <vector>

#include "ZarnIo/si.h"

namespace si {

// A named unit: its quantity (dimension and factor in base units), the range
// of powers of ten the formatter may express with an SI prefix in front of
// it, and its name.
class unit : public value {
public:
    int min_prefix;
    int max_prefix;
    std::string name;

    unit(const std::string& name, value v, int min_prefix, int max_prefix);
    unit(const unit&) = default;
    ~unit() override;
};

// The forty named units in their fixed order: name lookups take the first
// equal name and the formatter the first compatible entry, so the order
// decides between units of one dimension. Built once on first use (safe
// against concurrent first use), read-only afterwards.
const std::vector<unit>& build_unit_table();

// The first entry named exactly `name`, or null. The empty name matches
// nothing, although the dimensionless entry carries it.
const unit* find_unit(const std::string& name);

}  // namespace si

#endif
