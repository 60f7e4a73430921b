#ifndef ZARNIO_JSONPROP_H
#define ZARNIO_JSONPROP_H

// The bridge between JSON values (the host's parameters) and property trees
// (the library's own values).
//
// Property types, by data-type code, and their JSON form:
//   integers of 8 to 64 bits   the 32-bit integer kind (range checked)
//   single, double             double
//   logical                    bool
//   text                       string, converted in the system code page
//   struct                     object, one member per struct member
//   arrays of these and cells  nested arrays (below)
// Every other type (empty, complex, RGB, a scalar cell) has no JSON form.
//
// Nested arrays: the extents of a property array greater than 1, from the
// last to the first, give the nesting, so the innermost JSON arrays hold
// consecutive runs of the storage (first extent fastest). An array without
// elements is [], one with a single element [x] whatever its shape.
//
// A refused property type is reported as std::invalid_argument with the text
// "Property has <type name> type", the type name being one of
// "8 bit unsigned integer" ... "64 bit signed integer", "decimal" (single
// and double), "boolean", "string", "structure", each of these followed by
// " array" for an array, "array" for a cell array, and "unsupported".

#include <stdexcept>
#include <string>
#include <utility>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnExport.h"

namespace Json {

// The JSON form of a property. Throws std::invalid_argument (refused type,
// also below a struct or cell), BadCast for an integer outside the 32-bit
// signed range, and ZarnError "Type mismatch: ..." when a holder's code and
// content disagree.
ZARN_API Value get_value(const ZProp& property);

// The members of a struct property as an object; empty for an empty or
// non-struct property. Throws as get_value.
ZARN_API Object get_parameters(const ZProp& property);

// Writes value into the existing property in place: the property's type and
// an array's shape decide what is accepted; nothing is created, retyped or
// reshaped. Numbers convert exactly into integer types (no rounding, no
// clamping), are rounded into single and widened into double; a JSON array
// must have the nesting of the property array; an object's members must all
// exist in the struct (members it lacks keep their values).
//
// Returns true when anything stored changed (an element or member equal to
// its new value is not written; for floating point NaN is never equal and
// -0.0 equals 0.0).
//
// Throws, leaving what was written before the failure written:
//   - std::invalid_argument "Property has <type name> type" for the property
//     the failing step works on: the whole array for any failure inside an
//     array, the cell for a failure in a cell;
//   - std::invalid_argument "No property '<key>'" for a key the struct lacks;
//   - std::invalid_argument "Invalid argument for property '<key>'\n<text>"
//     wrapping any such failure of a struct member, once per struct level;
//   - BadCast for a value of an unknown kind; ZarnError as get_value; the
//     text conversion's std::invalid_argument.
ZARN_API bool set_value(const Value& value, ZProp& property);

// The property that a '/'-separated path names below root, and the part of
// the path left when the walk stops at an array: struct members by name,
// cells of a cell array by index ("c/2"), members of a struct-array element
// by index and name ("s/1/k"). A plain array, or a struct array with no
// further '/', ends the walk with the rest of the path as text ("m/3" gives
// m and "3"). A path that names nothing gives a null pointer and an empty
// text: a missing member, an index that is no unsigned number (or whose
// number starts with '-'), not below the element count, a '/' after a
// scalar, an empty or scalar root. Indices may have leading blanks, a '+'
// and trailing text ("c/ 2x" is cell 2).
//
// The non-const form unshares every container it walks into, so a change
// through the result reaches no copy of the tree. Throws only ZarnError
// "Type mismatch: ..." for a holder whose code and content disagree.
ZARN_API std::pair<ZProp*, std::string> find_property(ZProp& root, const std::string& path);
ZARN_API std::pair<const ZProp*, std::string> find_property(const ZProp& root,
                                                            const std::string& path);

// Adds to into, recursively, the members of from that it lacks: a key into
// has keeps its value, except that two objects under one key are merged in
// turn. Arrays are never merged element by element.
ZARN_API void merge(const Object& from, Object& into);

// A named parameter that does not exist: "No parameter '<name>'".
//
// Thread safety: fixed once made; may be read from several threads at once.
class ZARN_API NoParameterError : public std::invalid_argument {
public:
    explicit NoParameterError(const std::string& name);
    NoParameterError(const NoParameterError& other);
    NoParameterError& operator=(const NoParameterError& other);
    ~NoParameterError() override;
};

}  // namespace Json

#endif
