// The pass before parsing: nesting and attribute bounds, and white-space
// content kept. Each node is taken as the parser takes it (TinyXML 2.6
// reading UTF-8 with white-space condensing off), character by character
// through ParserChars. Where the parser would stop with an error, the pass
// stops too: the parser nests no deeper than that point.
#include "ZarnIo/propxml/prescan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propxml/parser_chars.h"

namespace Zarn {
namespace propxml {

namespace {

// Follows the nodes of the document, keeping the open elements, the
// nesting and the text handed to the parser. Used for one pass.
class Scanner : private ParserChars {
public:
    Scanner(const char* begin, const char* end, int max_depth)
        : ParserChars(begin, end), copied_(begin), max_depth_(max_depth)
    {
        out_.reserve(std::size_t(end - begin) + padding);
    }

    void run();
    PreparedXml result();

private:
    // NULs after the cut: the longest parser step is four bytes.
    static constexpr std::size_t padding = 4;

    struct Open {
        const char* name;
        std::size_t name_length;
        int weight;
        const char* content;  // just after the start tag's '>'
        bool has_node;        // a child node or text the parser keeps
    };

    const char* declaration(const char* p) const;
    const char* comment(const char* p) const;
    const char* cdata(const char* p) const;
    const char* unknown(const char* p) const;
    const char* node(const char* p);
    const char* element(const char* p);
    // Checks and records the nesting of an element weight levels deep.
    void enter(int weight);
    const char* text(const char* p, bool& blank) const;
    const char* end_tag(const char* p);
    void keep_blank_content(const Open& open, const char* end);

    const char* copied_;
    const int max_depth_;
    int depth_ = 0;
    int deepest_ = 0;
    std::vector<Open> open_;
    std::string out_;
};

// "<?xml" (any case) up to a '>' between its tokens; "version", "encoding"
// and "standalone" are read as attributes, so a '>' in their quotes does
// not end it.
const char* Scanner::declaration(const char* p) const
{
    p += 5;
    while (p != nullptr && at(p) != '\0') {
        if (at(p) == '>')
            return p + 1;
        p = skip_space(p);
        if (p != nullptr && (starts_nocase(p, "version") || starts_nocase(p, "encoding") ||
                             starts_nocase(p, "standalone"))) {
            p = attribute(p);
        } else {
            while (p != nullptr && at(p) != '\0' && at(p) != '>' && !parser_space(at(p)))
                ++p;
        }
    }
    return nullptr;
}

const char* Scanner::comment(const char* p) const
{
    p += 4;
    while (at(p) != '\0' && !starts(p, "-->"))
        ++p;
    return at(p) != '\0' ? p + 3 : p;
}

const char* Scanner::cdata(const char* p) const
{
    p += 9;
    while (at(p) != '\0' && !starts(p, "]]>"))
        ++p;
    return read_until(p, "]]>");
}

// "<!..." and "<..." that is no element: up to the first '>'.
const char* Scanner::unknown(const char* p) const
{
    ++p;
    while (at(p) != '\0' && at(p) != '>')
        ++p;
    return at(p) == '>' ? p + 1 : p;
}

// One node at '<' (not an end tag), as the parser identifies it.
const char* Scanner::node(const char* p)
{
    if (!open_.empty())
        open_.back().has_node = true;
    if (starts_nocase(p, "<?xml"))
        return declaration(p);
    if (starts(p, "<!--"))
        return comment(p);
    if (starts(p, "<![CDATA["))
        return cdata(p);
    if (starts(p, "<!"))
        return unknown(p);
    const unsigned char c = static_cast<unsigned char>(at(p + 1));
    if (c != 0 && (parser_alpha(c) || c == '_'))
        return element(p);
    return unknown(p);
}

// A start tag: its name, its attributes, then "/>" (an element without
// content) or '>' (the element stays open).
const char* Scanner::element(const char* p)
{
    // The parser makes the element before it reads the name: even one that
    // fails there is a level of its tree.
    enter(1);
    const char* name = skip_space(p + 1);
    if (name == nullptr)
        return nullptr;
    p = read_name(name);
    if (p == nullptr || at(p) == '\0')
        return nullptr;
    const std::size_t name_length = std::size_t(p - name);
    const int weight = 1 + int(std::count(name, p, '.'));
    enter(weight);
    for (int attributes = 0;;) {
        p = skip_space(p);
        if (p == nullptr)
            return nullptr;
        if (at(p) == '/')
            return at(p + 1) == '>' ? p + 2 : nullptr;
        if (at(p) == '>') {
            ++p;
            open_.push_back(Open{name, name_length, weight, p, false});
            depth_ += weight;
            return p;
        }
        p = attribute(p);
        if (p == nullptr || at(p) == '\0')
            return nullptr;
        if (++attributes > ZARN_MAX_XML_ATTRIBUTES)
            raise_error("Xml input has too many attributes in one element!");
    }
}

// Text content up to the '<' that ends it; blank tells whether every byte
// the parser decodes is white space (the parser then drops the text).
const char* Scanner::text(const char* p, bool& blank) const
{
    blank = true;
    CharBytes decoded;
    while (p != nullptr && at(p) != '\0' && at(p) != '<') {
        if (!blank) {
            // Past the first non-blank character only the end matters; plain
            // ASCII bytes are one character each.
            p = skip_plain(p);
            if (p < end_ && *p != '<')
                p = next_char(p, nullptr);
            continue;
        }
        p = next_char(p, &decoded);
        for (int i = 0; i < decoded.count; ++i)
            blank = blank && parser_space(decoded.bytes[i]);
    }
    // The parser takes the '<' and needs a character after it.
    if (p == nullptr || at(p) == '\0' || at(p + 1) == '\0')
        return nullptr;
    return p;
}

void Scanner::enter(int weight)
{
    if (depth_ + weight > max_depth_)
        raise_error("Xml input nested too deeply!");
    deepest_ = std::max(deepest_, depth_ + weight);
}

// "</name", white space, '>' for the innermost open element.
const char* Scanner::end_tag(const char* p)
{
    const Open open = open_.back();
    if (!open.has_node && open.content < p)
        keep_blank_content(open, p);
    if (std::size_t(end_ - p) < 2 + open.name_length ||
        std::memcmp(p + 2, open.name, open.name_length) != 0)
        return nullptr;
    p = skip_space(p + 2 + open.name_length);
    if (p == nullptr || at(p) != '>')
        return nullptr;
    open_.pop_back();
    depth_ -= open.weight;
    return p + 1;
}

// The element's whole content is white space that the parser would drop:
// hand the characters it would have read over as CDATA, which it keeps.
void Scanner::keep_blank_content(const Open& open, const char* end)
{
    std::string kept;
    CharBytes decoded;
    for (const char* p = open.content; p != nullptr && p < end;) {
        p = next_char(p, &decoded);
        kept.append(decoded.bytes, std::size_t(decoded.count));
    }
    if (kept.empty())
        return;
    out_.append(copied_, open.content);
    out_ += "<![CDATA[";
    out_ += kept;
    out_ += "]]>";
    copied_ = end;
}

void Scanner::run()
{
    if (at(begin_) == '\0')
        return;
    const char* p = skip_space(begin_);
    const char* ws = begin_;  // where the white space before p began
    while (p != nullptr && at(p) != '\0') {
        if (open_.empty()) {
            // Only nodes at the document level; anything else ends parsing.
            if (at(p) != '<')
                return;
            p = node(p);
        } else if (at(p) != '<') {
            // Text from before the skipped white space (condensing off).
            bool blank = false;
            p = text(ws, blank);
            if (!blank)
                open_.back().has_node = true;
        } else if (at(p + 1) == '/') {
            p = end_tag(p);
        } else {
            p = node(p);
        }
        ws = p;
        p = skip_space(p);
    }
}

PreparedXml Scanner::result()
{
    PreparedXml prepared;
    out_.append(copied_, end_);
    out_.append(padding, '\0');
    prepared.text = std::move(out_);
    prepared.length = std::size_t(end_ - begin_);
    prepared.depth = deepest_;
    return prepared;
}

}  // namespace

PreparedXml prepare_xml(const std::string& xml, int max_depth)
{
    const char* begin = xml.data();
    const char* end = static_cast<const char*>(std::memchr(begin, '\0', xml.size()));
    Scanner scanner(begin, end != nullptr ? end : begin + xml.size(), max_depth);
    scanner.run();
    return scanner.result();
}

}  // namespace propxml
}  // namespace Zarn
