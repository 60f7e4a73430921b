#ifndef ZARNIO_ERROR_DATA_TYPE_NAMES_H
#define ZARNIO_ERROR_DATA_TYPE_NAMES_H

#include <cstdint>
#include <map>
#include <string>

namespace Zarn {

// A two-way map between data-type codes and names. Every code is masked
// before it is stored or looked up.
class DataTypeNames {
public:
    using FillFunction = void (*)(DataTypeNames&);

    explicit DataTypeNames(uint32_t mask, FillFunction fill = nullptr);

    // A second entry for the same code or name replaces the first.
    void add(int code, const std::string& name);

    // The name of the masked code, else the name of code 0; throws
    // ZarnError "Map entry not found and no default specified!" when both
    // are missing.
    const std::string& get_name(int code) const;

    // The masked code registered under exactly this name, or 0.
    int get_code(const std::string& name) const;

private:
    uint32_t mask_;
    std::map<uint32_t, std::string> names_;
    std::map<std::string, uint32_t> codes_;
};

// Registers the library's 26 names.
void fill_data_type_names(DataTypeNames& names);

// The library's one registry (mask 0x7fffffff), built on first use so that
// it already works while other translation units run their initialisers.
const DataTypeNames& data_type_names();

}  // namespace Zarn

#endif
