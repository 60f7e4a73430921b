#ifndef ZARNIO_JSONXML_H
#define ZARNIO_JSONXML_H

// XML as JSON trees, and back. The convention both directions share:
//   - the document is an object; each member is a top-level element named
//     by its key;
//   - null or the empty string stands for no element; an array for one
//     element of that name per entry (repeated children);
//   - a bool, integer, double or non-empty string for an element with that
//     text;
//   - an object for an element whose attributes are its members with
//     non-empty keys and non-null values, and whose content is its member
//     with the empty key: a scalar is the text, an object the children.
// Namespace prefixes are part of the names ("ome:Image").

#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"
#include "ZarnIo/ZarnLimits.h"

namespace Json {

// Writes '<?xml version="1.0" encoding="UTF-8"?>' and the document's
// elements, members in key order, without any whitespace between them.
// Text and attribute values have < > & ' " replaced by their entity
// references. The document is always well-formed: what XML cannot hold
// (C0 controls other than tab, line feed and carriage return; ill-formed
// UTF-8, encoded surrogates, U+FFFE, U+FFFF) is written as U+FFFD, one for
// each control byte and each ill-formed sequence. Whitespace that a reader
// would change is written as a character reference ("&#9;", "&#10;",
// "&#13;", "&#32;"): tab, line feed and carriage return in attribute
// values, a carriage return in text, and the whitespace that starts an
// element's text. Other bytes are written as they are. Numbers use the JSON
// number text; bools are "true" and "false".
//
// Throws, with the text written so far left on the stream:
//   - BadCast: the document is neither null (declaration only) nor an
//     object, after the declaration;
//   - std::invalid_argument "No xml name": an element or attribute name that
//     is not an XML name (empty; ill-formed UTF-8; a first character other
//     than an ASCII letter, '_', ':' or a name-start character beyond ASCII;
//     a later character other than those, an ASCII digit, '-', '.' or a
//     name character beyond ASCII), before the name is written;
//   - std::invalid_argument "No xml attribute": an attribute whose value is
//     an array or object, after ' name=';
//   - std::invalid_argument "No xml content": content that is an array (an
//     array inside an array included), after the opening tag;
//   - std::invalid_argument from the number text: NaN or an infinity.
ZARN_API void write_xml(const Value& document, std::ostream& out);

// Reads XML text, in pieces of any size, into a document of the convention
// above. A strict subset of XML: one optional '<?xml ...?>' declaration,
// elements, attributes in single or double quotes, text directly after a
// start tag (leading whitespace dropped), the references &lt; &gt; &amp;
// &apos; &quot;, and character references ("&#9;", "&#x20AC;") of the
// characters XML allows. Comments, CDATA, DOCTYPE, other processing
// instructions and text after a child element are syntax errors. A name is
// an ASCII letter followed by letters, digits, '_' or ':'.
//
// Text and attribute values are typed: exactly "true" or "false" gives a
// bool; a text that reads as a 32-bit integer or a double and is exactly
// the text write_xml gives that number ("12", "-3", "1.5", "3.0", "1e-07")
// gives the number; anything else ("007", "1.50", "-0", "1e3", or any text
// holding a reference) a string. So every text write_xml writes comes back
// as the same bytes, whichever kind the member is meant to have: the string
// kinds of typed references turn a number back into that text, and the
// number kinds read a string that is a number (Json.h). An empty element
// text stores nothing; an empty attribute value is the empty string.
//
// After the outermost element closes, further input may open another
// top-level element of the same document. The reader keeps pointers into the
// document: nothing else may change it while it is read.
//
// Thread safety: none; one reader and its document on one thread at a time.
class ZARN_API XmlReader {
public:
    // A syntax error: "Unexpected <c> <context>" or "Unexpected <text>
    // <context>". The document keeps what was built; the reader is not fed
    // again afterwards.
    //
    // Thread safety: fixed once made; may be read from several threads at
    // once.
    class ZARN_API Unexpected : public std::runtime_error {
    public:
        Unexpected(char c, const std::string& context);
        Unexpected(const std::string& text, const std::string& context);
    };

    // Elements nested deeper than this are refused with Unexpected (the
    // tag name, "nested too deeply"): copying, writing and destroying the
    // tree recurse.
    static constexpr std::size_t max_depth = ZARN_MAX_NESTING_DEPTH;

    // Binds the reader to the document and sets the document to null.
    explicit XmlReader(Value& document);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Consumes characters, advancing begin past each one. Returns true right
    // after the '>' that closes the outermost open element, false when begin
    // reaches end first. Throws Unexpected (begin just behind the offending
    // character), or BadCast when an attribute meets an element that holds a
    // text.
    bool read(const char*& begin, const char* const& end);
    // The same for characters taken with get() until the outermost element
    // closes (true) or the stream fails (false).
    bool read(std::istream& in);

    // Forgets the declaration's attributes, so that a further document may
    // carry its own declaration. The document and the parse state stay.
    void clear();

private:
    using Member = Object::value_type;

    bool step(char c);
    bool step_value(char c);
    void end_value(char c);
    void append_value_char(char c);
    void end_reference();
    bool step_attribute(char c);
    bool step_after_name(char c);
    bool step_tag(char c);
    void end_tag_name();
    void open_element(const std::string& name);
    bool complete_tag();
    Value& top_value();

    Object declaration_;
    Value* target_;
    std::deque<Member*> stack_;
    Value* current_ = nullptr;
    std::string text_;
    std::string reference_;
    bool in_tag_ = false;
    bool after_name_ = false;
    bool processing_ = false;
    bool end_tag_ = false;
    bool closing_ = false;
    bool in_attribute_ = false;
    bool expect_equals_ = false;
    bool expect_quote_ = false;
    bool in_name_ = false;
    bool in_reference_ = false;
    bool is_string_ = false;
    bool is_number_ = false;
    char terminator_ = 0;
    std::uint32_t true_pos_ = 0;
    std::uint32_t false_pos_ = 0;
};

}  // namespace Json

#endif
