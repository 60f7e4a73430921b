#ifndef ZARNIO_ZARNPROPXML_H
#define ZARNIO_ZARNPROPXML_H

// Property XML: property trees as XML text and back, and single values as
// text. The stack files keep every tag and stack position in this form, so
// the texts are a stored format.
//
// Value text (also the text of every value element): integers in decimal;
// logical 1 or 0; single and double with 20 significant digits and a
// three-digit exponent ("0.5", "1e+020"), or "Inf", "-Inf", "NaN"; complex
// numbers as "(re,im)"; text as its UTF-8 bytes; lists separated by one
// blank. The texts never depend on the process locale.
//
// The document (format 2; format 1 wraps the value element in "LVData"
// after a "Version" element of text "8.2.1"):
//
//     <root idx="1" type="struct" size="1 1" zprop_version="1">
//         <a idx="1" type="double" size="1 1">0.5</a>
//         <b idx="1" type="char" size="1 2">hi</b>
//     </root>
//
// One element per value, named after the struct member ("item" for cells
// and the strings of a string array), with the attributes "idx" (position),
// "isarr" (a one-element numeric array), "isempty" (an empty value),
// "userbits" (every array), "type" and "size" (the shape).
//
// Thread safety: the four functions keep no state between calls and may run
// on several threads at once, each on its own values; a value must not be
// changed by another thread while it is converted. The first import switches
// TinyXML's white-space condensing off for the whole process, once; a
// program that switches it on again loses blanks in imported texts.

#include <string>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnExport.h"

// The low 16 bits of the flags of zarn_export_xml and zarn_import_xml.
enum zarn_xml_format : int {
    zarn_xml_detect = 0,        // import only: decide by the document's marks
    zarn_xml_lvdata = 1,        // the "LVData" dialect
    zarn_xml_own = 2,           // the library's own dialect, root element "root"
    zarn_xml_element_text = 3,  // export only: the value element's text alone
};

// Export flag: leave the header out (format 1: the declaration, "LVData" and
// "Version"; format 2: the "zprop_version" attribute).
constexpr int zarn_xml_flag_no_header = 0x1000;

// Writes value as property XML into out, in the format of the low 16 bits of
// flags (bit 12, zarn_xml_flag_no_header, excluded; other formats give the
// empty text), printed with an indentation of four blanks per level and line
// feeds. out changes only on success. Throws ZarnError:
//   - "Type unknown or incompatible with xml export!" for an RGB value,
//     "cplx_logical" or any other type without a text, anywhere in the tree;
//   - "Invalid member name '%s' for xml export!" for a struct member whose
//     name is not a valid property name;
//   - "Lone UTF-16 surrogate in a text for xml export!" for a text that has
//     no UTF-8 form, and "Repeated member name '%s' for xml export!" for a
//     struct with two members of one name (the document would read back
//     as another tree), each followed by "\nLocation:\n" and the value's
//     property path ("s(1).t{2}"; "<top-level value>" for value itself);
//   - "Property tree nested too deeply for xml export!" for a document that
//     would nest elements more than 512 deep;
//   - "Error writing XML properties to string:\n%s" wrapping any other
//     failure (format 3 of a value without text: a struct, a cell, an empty
//     value);
//   - the property errors of the values it reads, unchanged.
ZARN_API void zarn_export_xml(std::string& out, const ZProp& value, int flags);

// Reads a property XML document into out, in place: out is not cleared, so
// members and elements are added to and overwritten in what it holds, and a
// value of another type fails with the type mismatch. The low 16 bits of
// flags are the format: 0 detects the dialect ("zprop_version" 1 or an
// "xml_tb_version" attribute: 2; "LVData" with "Version": 1), 1 and 2 ask
// for that dialect (a document that carries another mark is refused),
// any other number reads an unmarked document's root element as the value.
// Throws ZarnError, and out keeps what was read before the failure:
//   - "Xml input nested too deeply!": elements nested more than 512 deep,
//     counting one level more for each '.' in an element's name;
//   - "Error parsing XML properties:\n%s": the text is no well-formed
//     document, or the dialect's elements are missing;
//   - "Xml input of newer version than library!", "Could not determine xml
//     format!", "Specified format does not match the xml string!";
//   - "<message>\nLocation:\n<root.a.b>" for a failure while reading the
//     value, naming the element read last: an unknown type, a missing or
//     unreadable attribute or text, a shape that does not match the values
//     ("Invalid size set!"), a malformed struct array or complex element,
//     more padding or empty structs than the input allows ("Size too large
//     for the xml input!": at most 1,048,576 plus the document's length).
ZARN_API void zarn_import_xml(const std::string& xml, ZProp& out, int flags);

// The value text of a scalar or, for an array, the list text of its
// elements in storage order (no shape). Throws ZarnError "Conversion of
// unknown type to string!" for an empty value, structs, cells, RGB values
// and "cplx_logical".
ZARN_API std::string zarn_val2string(const ZProp& value);

// A new property holding one value of the element type type (a data-type
// code without the array flag), read from the start of text; what follows
// the value is ignored. Text that does not read gives the type's zero; text
// ("char") takes the whole text. Throws ZarnError "Conversion of string to
// invalid type!" for a code without a value text.
ZARN_API ZProp zarn_string2val(const std::string& text, int type);

#endif
