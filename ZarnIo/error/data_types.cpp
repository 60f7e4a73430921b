/*
 * Maps data-type codes to names and back, and gives the byte size of one element of a code. The
 * registry is filled once, on first use, and is read-only from then on; the name functions at the
 * end forward to it. The size function leaves the registry alone and searches compile-time type
 * lists instead.
 */
#include "ZarnIo/error/data_type_names.h"

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/error/raise.h"

namespace Zarn {

DataTypeNames::DataTypeNames(uint32_t mask, FillFunction fill) : mask_(mask)
{
    if (fill != nullptr)
        fill(*this);
}

void DataTypeNames::add(int code, const std::string& name)
{
    // With the library's mask 0x7fffffff bit 31 is dropped, so -1 is stored as 0x7fffffff and
    // get_code can cast a key back to int without changing it.
    uint32_t key = static_cast<uint32_t>(code) & mask_;
    names_[key] = name;
    codes_[name] = key;
}

const std::string& DataTypeNames::get_name(int code) const
{
    auto found = names_.find(static_cast<uint32_t>(code) & mask_);
    if (found == names_.end())
        found = names_.find(0);
    if (found == names_.end())
        raise_error("Map entry not found and no default specified!");
    return found->second;
}

int DataTypeNames::get_code(const std::string& name) const
{
    auto found = codes_.find(name);
    return found == codes_.end() ? 0 : static_cast<int>(found->second);
}

void fill_data_type_names(DataTypeNames& names)
{
    static const struct {
        const char* name;
        int code;
    } entries[] = {
        {"logical", ZARN_DT_LOGICAL}, {"uint8", ZARN_DT_UINT8},   {"uint16", ZARN_DT_UINT16},
        {"uint32", ZARN_DT_UINT32},   {"uint64", ZARN_DT_UINT64}, {"int8", ZARN_DT_INT8},
        {"int16", ZARN_DT_INT16},     {"int32", ZARN_DT_INT32},   {"int64", ZARN_DT_INT64},
        {"single", ZARN_DT_SINGLE},   {"double", ZARN_DT_DOUBLE},
    };
    // Each element name, then its complex form.
    for (const auto& entry : entries) {
        // Eleven entries give 22 names here; the four added below have no complex form and bring
        // the total to 26.
        names.add(entry.code, entry.name);
        names.add(entry.code | ZARN_DT_COMPLEX, std::string("cplx_") + entry.name);
    }
    names.add(ZARN_DT_CELL, "cell");
    names.add(ZARN_DT_STRUCT, "struct");
    names.add(ZARN_DT_CHAR, "char");
    names.add(ZARN_DT_NONE, "none");
}

const DataTypeNames& data_type_names()
{
    // Never destroyed: names handed out stay valid until the process ends.
    static const DataTypeNames* registry = new DataTypeNames(0x7fffffff, &fill_data_type_names);
    // C++ guarantees that a local static is initialised once, so threads racing on the first call
    // wait for the filled registry.
    return *registry;
}

}  // namespace Zarn

const char* zarn_dt_get_name(int code)
{
    // The pointer refers to the registry's own string, so the caller must not free it.
    return Zarn::data_type_names().get_name(code).c_str();
}

int zarn_dt_from_name(const char* name)
{
    // Building a std::string from a null pointer is undefined, hence the early return.
    if (name == nullptr)
        return 0;
    return Zarn::data_type_names().get_code(name);
}

int zarn_dt_get_size(int code)
{
    // The whole code is compared, so every array code gives 0.
    if (code == ZARN_DT_RGB_PACKED)  // its type, unsigned int, names uint32
        return int(sizeof(rgb_packed));
    using Sized = Zarn::join_t<Zarn::numeric_element_types, Zarn::type_list<bool, _s_zarn_RGB>>;
    // Stays 0 when no type in the list matches the code, because visit_code then never calls the
    // lambda.
    int size = 0;
    Zarn::visit_code(Sized{}, code, [&](auto tag) { size = int(sizeof(typename decltype(tag)::type)); });
    return size;
}
