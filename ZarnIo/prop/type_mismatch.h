#ifndef ZARNIO_PROP_TYPE_MISMATCH_H
#define ZARNIO_PROP_TYPE_MISMATCH_H

namespace Zarn {

// Throws ZarnError "Type mismatch: found %s%s, expected %s%s": the names of
// the two codes, each followed by "[]" when it has the array flag.
[[noreturn]] void raise_type_mismatch(int found_code, int expected_code);

}  // namespace Zarn

#endif
