#ifndef ZARNIO_PROP_PATH_PARSE_H
#define ZARNIO_PROP_PATH_PARSE_H

#include <string>
#include <vector>

namespace Zarn {

// The kinds of a path's head segment.
enum PathSegment { member_segment = 1, cell_segment = 2, struct_array_segment = 3 };

// Splits the first segment off a path: head is that segment, rest what
// follows it (a separating '.' dropped, a '(' or '{' kept). A bracket head's
// indices are appended to positions (checked even when positions is null).
// Throws ZarnError on an empty path or head, an invalid name, unmatched
// brackets or an invalid index.
PathSegment split_prop_path(const std::string& path, std::vector<unsigned>* positions,
                            std::string& head, std::string& rest);

// Reads the index list of a bracket segment into positions (one index i
// becomes (0, i)) and returns its kind.
PathSegment parse_path_indices(const std::string& segment, std::vector<unsigned>* positions);

// Throws ZarnError when a path has more segments than
// ZARN_PROP_MAX_PATH_SEGMENTS.
void check_path_length(const std::string& path);

}  // namespace Zarn

#endif
