/*
 * Cuts a property path into segments and validates them. split_prop_path takes one segment off the
 * front and reports its kind, handing a bracket segment to parse_path_indices and a plain one to
 * the name check. Repeated on rest until that is empty, it splits a.b(2).c into a, b, (2) and c.
 * check_path_length counts segments by the same rules without parsing them.
 */
#include "ZarnIo/prop/path_parse.h"

#include <climits>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/raise.h"

namespace Zarn {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an index as the C library's atoi would (leading blanks, a sign,
// digits up to the first other character, no digits reading 0), but
// refuses values outside 0..INT_MAX instead of leaving them undefined.
bool read_index(const std::string& text, unsigned& value)
{
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // n is at most INT_MAX here, so ten times it plus a digit cannot overflow 64 bits.
        n = n * 10 + unsigned(text[i] - '0');
        if (n > unsigned(INT_MAX))
            return false;
    }
    // -0 is accepted as 0, while -1 is refused.
    if (negative && n != 0)
        return false;
    value = static_cast<unsigned>(n);
    return true;
}

}  // namespace

PathSegment parse_path_indices(const std::string& segment, std::vector<unsigned>* positions)
{
    // An empty segment has no front to read; it fails the length test below.
    const char open = segment.empty() ? '\0' : segment.front();
    const char close = open == '(' ? ')' : '}';
    if (segment.size() < 2 || segment.back() != close)
        raise_error("Brackets not matched in '%s'!", segment.c_str());
    std::vector<unsigned> scratch;
    std::vector<unsigned>& out = positions != nullptr ? *positions : scratch;
    // positions may already hold entries, so only those added from here on are counted.
    const size_t first = out.size();
    const size_t end = segment.size() - 1;
    size_t start = 1;
    while (true) {
        size_t stop = segment.find(',', start);
        if (stop == std::string::npos || stop > end)
            stop = end;
        // Empty text reads as 0, so (1,) gives 1, 0 and () gives the single index 0.
        const std::string text = segment.substr(start, stop - start);
        unsigned value = 0;
        if (!read_index(text, value))
            raise_error("Invalid index '%s' specified in segment '%s'!", text.c_str(), segment.c_str());
        out.push_back(value);
        if (stop == end)
            break;
        start = stop + 1;
    }
    // A single index addresses a row: (5) becomes 0, 5.
    if (out.size() - first == 1)
        out.insert(out.begin() + long(first), 0u);
    return open == '(' ? struct_array_segment : cell_segment;
}

PathSegment split_prop_path(const std::string& path, std::vector<unsigned>* positions,
                            std::string& head, std::string& rest)
{
    // path must not be the same string as head or rest, which are cleared before it is read.
    head.clear();
    rest.clear();
    if (path.empty())
        raise_error("Error parsing prop path: empty path!");
    const char c = path.front();
    const bool bracket = c == '(' || c == '{';
    // The search skips a bracket segment's own opening character, which would otherwise end the
    // head at once.
    const size_t sep = path.find_first_of(".{(", bracket ? 1 : 0);
    head = path.substr(0, sep);
    if (head.empty())
        raise_error("Error parsing prop path: '%s' starts with an empty segment!", path.c_str());
    if (sep != std::string::npos)
        rest = path.substr(path[sep] == '.' ? sep + 1 : sep);
    if (!bracket) {
        if (!zarn_prop_is_valid_name(head))
            raise_error("Error parsing prop path: '%s' is not a valid name!", head.c_str());
        return member_segment;
    }
    return parse_path_indices(head, positions);
}

void check_path_length(const std::string& path)
{
    // Every '(' and '{' opens a segment, and so does every '.' that is not
    // followed by one of them; the first segment may start without any.
    size_t segments = 1;
    // a.b(2).c starts at 1 and adds one each for the first dot, the bracket and the last dot,
    // giving 4.
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '(' || c == '{')
            segments += i > 0 ? 1 : 0;
        else if (c == '.' && i + 1 < path.size() && path[i + 1] != '(' && path[i + 1] != '{')
            ++segments;
    }
    if (segments > ZARN_PROP_MAX_PATH_SEGMENTS)
        raise_error("Error parsing prop path: more than %u segments in '%.64s...'!",
                    ZARN_PROP_MAX_PATH_SEGMENTS, path.c_str());
}

}  // namespace Zarn

bool zarn_prop_is_valid_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Digits and '-' are allowed from the second character on: a-1 passes, 1a does not.
        const bool later = i > 0 && ((c >= '0' && c <= '9') || c == '-');
        if (!letter && c != '_' && !later)
            return false;
    }
    return true;
}
