#ifndef ZARNIO_JSON_NUMBER_TEXT_H
#define ZARNIO_JSON_NUMBER_TEXT_H

#include <cstdint>
#include <string>

namespace Json {

class Value;

// Room for the longest text either function writes: a whole double near
// 1.8e308 in fixed notation has 309 digits, a sign and ".0".
constexpr int number_text_capacity = 400;

// Writes the JSON text of d at first (no terminating zero) and returns the
// end. A whole number keeps one decimal in fixed notation ("3.0", "-0.0",
// 1e20 in full); any other value is the shortest text that reads back to the
// same double. NaN and the infinities have no JSON form: std::invalid_argument.
char* write_double_text(char* first, double d);

// Writes the decimal text of i and returns the end.
char* write_int_text(char* first, std::int32_t i);

// Reads the number text that the reader collected (digits and . e E + -):
// with a decimal point or an exponent a double, else a 32-bit integer, each
// from the longest number at the start of the text, as stream extraction in
// the classic locale reads it (what follows it is ignored). Returns false
// when no number starts the text, an integer is outside the 32-bit range or
// a double overflows.
bool read_number_text(const std::string& text, Value& out);

// Reads a text that must be one number as a whole: a 32-bit integer when
// the whole text reads as one, else a finite double when the whole text
// reads as one (decimal digits with an optional minus, point and exponent,
// classic locale; a leading plus or blank as stream extraction takes them).
// "inf", "infinity" and "nan" in any case and with any sign are no number
// texts, as stream extraction has it: no text here may give a value that
// the writers cannot write back. Returns false otherwise (out is then
// unchanged), also for a double that overflows.
bool read_whole_number_text(const std::string& text, Value& out);

// The text the writers give a bool, an integer or a double ("true", "12",
// "1.5"); false for any other kind and for NaN and the infinities.
bool scalar_text(const Value& value, std::string& out);

// Reads a text as a number only when the writers would give that same text
// back: "12", "-3", "1.5" and "3.0" are numbers, "007", "1.50", "-0", "1e3"
// and "+1" are not (false; out is then unchanged). A text that survives a
// write and a read keeps its bytes whichever kind its member turns out to
// have.
bool read_canonical_number_text(const std::string& text, Value& out);

}  // namespace Json

#endif
