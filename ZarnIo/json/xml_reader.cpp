// The XML reader: a character-driven state machine that builds the JSON
// tree of the XML convention in place as the text arrives.
#include "ZarnIo/JsonXml.h"

#include "ZarnIo/json/char_classes.h"
#include "ZarnIo/json/number_text.h"
#include "ZarnIo/prop/unicode.h"

namespace Json {

namespace {

// Digits, '_' and ':' can continue a name but not start one: step_tag and step_after_name test the
// first character with is_letter alone.
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == ':'; }

// The value an element's text or attributes go to: the last one of a
// repeated element.
Value& last_of(Value& value)
{
    // back() needs an entry to be there. It is, because open_element appends one whenever it turns
    // a member into a list.
    if (List* entries = value.if_list())
        return entries->back();
    return value;
}

// The character of a reference "#<decimal>" or "#x<hex>" (without '&' and
// ';'), when it names a character XML allows.
bool character_reference(const std::string& name, char32_t& out)
{
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    // "#x" has a prefix but no digits and would otherwise pass as character 0.
    if (i == name.size())
        return false;
    char32_t c = 0;
    for (; i < name.size(); ++i) {
        const char d = name[i];
        unsigned digit;
        if (is_digit(d))
            digit = unsigned(d - '0');
        else if (hex && d >= 'a' && d <= 'f')
            digit = unsigned(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F')
            digit = unsigned(d - 'A' + 10);
        else
            return false;
        // For "#x41" c goes from 4 to 4 * 16 + 1 = 65, the letter A.
        c = c * (hex ? 16 : 10) + digit;
        if (c > 0x10FFFF)
            return false;  // also keeps the sum from wrapping
    }
    if (!is_xml_char(c))
        return false;
    out = c;
    return true;
}

// Advances a position inside "true" or "false": the next letter moves it on,
// anything else ends it (0).
std::uint32_t advance_word(std::uint32_t pos, char c, const char* word)
{
    // pos counts the letters matched so far. The test for the terminator keeps a zero character in
    // the input from moving pos past the end of the word.
    return word[pos] != '\0' && word[pos] == c ? pos + 1 : 0;
}

}  // namespace

XmlReader::Unexpected::Unexpected(char c, const std::string& context)
    : std::runtime_error("Unexpected " + std::string(1, c) + " " + context)
{
}

XmlReader::Unexpected::Unexpected(const std::string& text, const std::string& context)
    : std::runtime_error("Unexpected " + text + " " + context)
{
}

// The tree grows directly in document, so it has to outlive the reader, and what was read before
// an exception stays in it.
XmlReader::XmlReader(Value& document) : target_(&document) { document = Value(); }

XmlReader::~XmlReader() = default;

// Attributes left from an earlier declaration would make the same names in a new one count as
// duplicates.
void XmlReader::clear() { declaration_.clear(); }

// begin moves with the input: after true it stands just behind the '>' that closed the outermost
// element. False means the buffer ran out first; the state is kept in the members, so the next
// call can go on with the next buffer, even in the middle of a name.
bool XmlReader::read(const char*& begin, const char* const& end)
{
    while (begin != end) {
        char c = *begin++;
        if (step(c))
            return true;
    }
    return false;
}

bool XmlReader::read(std::istream& in)
{
    char c;
    while (in.get(c)) {
        if (step(c))
            return true;
    }
    return false;
}

// Needs an open element, as back() of an empty stack is undefined.
Value& XmlReader::top_value() { return last_of(stack_.back()->second); }

// Handles one character and returns true when it completes the document. The order of the tests
// matters: an attribute's value is read while in_attribute_ and in_tag_ are still set, so the
// terminator has to be looked at before them.
bool XmlReader::step(char c)
{
    // A name runs on while its characters come; the first other character
    // ends it and is then handled as an attribute or tag character.
    if (in_name_ && is_name_char(c)) {
        text_ += c;
        return false;
    }
    if (!in_name_ && terminator_ != 0)
        return step_value(c);
    if (in_attribute_)
        return step_attribute(c);
    if (after_name_)
        return step_after_name(c);
    if (in_tag_)
        return step_tag(c);
    // Reached before the outermost element, after a declaration and after an end tag, since none
    // of these sets terminator_. In <a><b>1</b>x</a> the x is therefore refused.
    if (c == '<')
        in_tag_ = true;
    else if (!is_space(c))
        throw Unexpected(c, "at the beginning");
    return false;
}

bool XmlReader::step_value(char c)
{
    // A reference is collected up to its ';' before the terminator is looked for.
    if (in_reference_) {
        if (c == ';')
            end_reference();
        else
            reference_ += c;
    } else if (c == terminator_) {
        end_value(c);
    } else {
        append_value_char(c);
    }
    return false;
}

// Tries the five names first and then a character number. The result goes straight into text_, so
// a '<' written as &lt; neither ends the value nor opens a tag.
void XmlReader::end_reference()
{
    static const struct {
        const char* name;
        char c;
    } references[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    bool known = false;
    for (const auto& r : references) {
        if (reference_ == r.name) {
            text_ += r.c;
            known = true;
            break;
        }
    }
    char32_t c = 0;
    if (!known && character_reference(reference_, c)) {
        Zarn::append_utf8(text_, c);
        known = true;
    }
    if (!known)
        throw Unexpected("&" + reference_ + ";", "reference");
    reference_.clear();
    in_reference_ = false;
}

// Stores the collected text as the kind that append_value_char settled on, then resets the state
// for the next value.
void XmlReader::end_value(char c)
{
    terminator_ = 0;
    if (is_number_) {
        // Characters that all fit a number need not form one as a whole; such text is stored as a
        // string.
        if (!read_canonical_number_text(text_, *current_))
            *current_ = text_;
        // The full word is needed: "tru" ends at position 3 and is stored as text.
        is_number_ = false;
    } else if (true_pos_ == 4) {
        *current_ = true;
    } else if (false_pos_ == 5) {
        *current_ = false;
    } else if (!(text_.empty() && c == '<')) {
        *current_ = text_;
    }
    true_pos_ = 0;
    false_pos_ = 0;
    is_string_ = false;
    text_.clear();
    current_ = nullptr;
    // The '<' that ends a text also opens the next tag, whereas a quote leads back to the state
    // after a name.
    if (c == '<') {
        in_tag_ = true;
    } else {
        expect_quote_ = false;
        in_attribute_ = false;
    }
}

// Narrows down the kind while the characters arrive. Once is_string_ is set it holds until the
// value ends, and the characters collected under an earlier guess are kept.
void XmlReader::append_value_char(char c)
{
    if (c == '&') {
        in_reference_ = true;
        // A reference makes the value a string whatever it stands for, so &#49; gives the string
        // "1" and not a number.
        is_string_ = true;
        is_number_ = false;
        true_pos_ = 0;
        false_pos_ = 0;
        return;
    }
    if (is_string_) {
    } else if (is_number_) {
        if (!is_number_char(c)) {
            is_string_ = true;
            is_number_ = false;
        }
    } else if (true_pos_ != 0) {
        // With "trap" the position goes 1, 2 and then 0 at the a, which turns the value into a
        // string.
        true_pos_ = advance_word(true_pos_, c, "true");
        is_string_ = true_pos_ == 0;
    } else if (false_pos_ != 0) {
        false_pos_ = advance_word(false_pos_, c, "false");
        is_string_ = false_pos_ == 0;
    } else if (c == '-' || is_digit(c)) {
        is_number_ = true;
    } else if (c == 't') {
        true_pos_ = 1;
    } else if (c == 'f') {
        false_pos_ = 1;
    } else if (is_space(c) && terminator_ == '<') {
        return;  // leading blanks of an element's text
    } else {
        is_string_ = true;
    }
    text_ += c;
}

bool XmlReader::step_attribute(char c)
{
    if (in_name_) {
        in_name_ = false;
        // Attributes of the declaration are kept apart from the tree.
        Object& owner = processing_ ? declaration_ : top_value().as_object();
        auto inserted = owner.emplace(text_, Value());
        if (!inserted.second)
            throw Unexpected(text_, "duplicate attribute");
        // The value read next goes here; end_value sets the pointer back to null.
        current_ = &inserted.first->second;
        text_.clear();
        expect_equals_ = true;
    }
    // The two flags enforce the order name, '=', quote, with blanks allowed between them. Once
    // terminator_ holds the quote, step sends the characters to step_value until the same quote
    // returns.
    if (c == '=' && expect_equals_) {
        expect_equals_ = false;
        expect_quote_ = true;
    } else if ((c == '\'' || c == '"') && expect_quote_) {
        terminator_ = c;
    } else if (!is_space(c)) {
        throw Unexpected(c, "in attribute");
    }
    return false;
}

bool XmlReader::step_after_name(char c)
{
    if (is_letter(c) && !end_tag_ && !closing_) {
        in_attribute_ = true;
        text_ += c;
        in_name_ = true;
    } else if (c == '/' && !processing_ && !end_tag_ && !closing_) {
        // An empty element such as <a/> is closed at the slash and then treated as an end tag, so
        // that complete_tag sees the empty stack if it was the outermost one.
        stack_.pop_back();
        end_tag_ = true;
        closing_ = true;
    } else if (c == '?' && processing_ && !closing_) {
        closing_ = true;
    } else if (c == '>') {
        after_name_ = false;
        closing_ = false;
        return complete_tag();
    } else if (!is_space(c) || closing_) {
        throw Unexpected(c, "in tag");
    }
    return false;
}

// The '>' of a declaration, an end tag or a start tag; true when it closes
// the outermost element.
bool XmlReader::complete_tag()
{
    in_tag_ = false;
    if (processing_) {
        processing_ = false;
        return false;
    }
    if (end_tag_) {
        end_tag_ = false;
        // end_tag_name or the slash of an empty element has already removed the element, so an
        // empty stack means the outermost one is closed.
        return stack_.empty();
    }
    // Without attributes the text goes to the element's value itself; with
    // them, to its member with the empty key.
    if (current_ == nullptr)
        current_ = &top_value()[std::string()];
    terminator_ = '<';
    return false;
}

bool XmlReader::step_tag(char c)
{
    if (is_letter(c)) {
        text_ += c;
        in_name_ = true;
        return false;
    }
    if (!in_name_) {
        if (c == '?' && !processing_ && !end_tag_)
            processing_ = true;
        else if (c == '/' && !processing_ && !end_tag_)
            end_tag_ = true;
        else
            throw Unexpected(c, "in tag name");
        return false;
    }
    in_name_ = false;
    // Has to run before c is handled: the '/' branch pops the element this call pushes, and '>'
    // needs its current_.
    end_tag_name();
    bool done = false;
    if (c == '?' && processing_) {
        closing_ = true;
        after_name_ = true;
    } else if (c == '>' && !processing_) {
        done = complete_tag();
    } else if (c == '/' && !processing_ && !end_tag_) {
        stack_.pop_back();
        end_tag_ = true;
        closing_ = true;
        after_name_ = true;
    } else if (is_space(c)) {
        after_name_ = true;
    } else {
        throw Unexpected(c, "in tag " + text_);
    }
    // Cleared last, because the name is still needed for the message above; the next name or value
    // starts from empty text.
    text_.clear();
    return done;
}

void XmlReader::end_tag_name()
{
    if (processing_) {
        if (text_ != "xml")
            throw Unexpected(text_, "processing tag");
    } else if (end_tag_) {
        if (stack_.empty())
            throw Unexpected(text_, "end tag at the beginning");
        // An end tag must name the innermost open element, so <a><b></a> throws.
        if (text_ != stack_.back()->first)
            throw Unexpected(text_, "end tag");
        stack_.pop_back();
    } else {
        open_element(text_);
    }
}

// Adds the element to the tree and makes it the innermost open one. Children go under the empty
// key of their parent, so <a><b>1</b></a> becomes {"a":{"":{"b":1}}}.
void XmlReader::open_element(const std::string& name)
{
    if (stack_.size() >= max_depth)
        throw Unexpected(name, "nested too deeply");
    Value* parent = target_;
    if (!stack_.empty()) {
        Value& top = top_value();
        // The parent already holds plain text, as in <a>1<b>. With attributes the text sits under
        // the empty key, and the test on parent below catches it.
        if (!top.is_null() && top.if_object() == nullptr)
            throw Unexpected(name, "after value");
        parent = &top[std::string()];
    }
    if (!parent->is_null() && parent->if_object() == nullptr)
        throw Unexpected(name, "after content");
    auto inserted = parent->as_object().emplace(name, Value());
    Value& member = inserted.first->second;
    // A repeated name gets a new list entry, but a member that is still null is reused, so
    // <b/><b>2</b> gives a plain 2 for b.
    if (!inserted.second && !member.is_null())
        member.as_list().emplace_back();
    // Points to the member and not to a list entry, so top_value finds the newest entry by itself.
    stack_.push_back(&*inserted.first);
    current_ = &last_of(member);
}

}  // namespace Json
