#ifndef ZARNIO_SI_PREFIX_H
#define ZARNIO_SI_PREFIX_H

namespace si {

// The byte that stands for the micro prefix: the micro sign of Latin-1 and
// Windows-1252. Unit texts are single-byte strings; "u" is read as micro too.
constexpr char micro_sign = '\xB5';

// The answer of si_prefix_exponent for a byte that is no SI prefix.
constexpr int no_prefix = 1000;

// The power of ten of an SI prefix byte ("k" 3, "m" -3, "u" and the micro
// sign -6, ...), or no_prefix. Every prefix is one byte; deca has none.
int si_prefix_exponent(char c);

// The prefix byte of a power of ten; 0 for the power 0 and the byte 0x80 for
// a power without a prefix. Micro is written as the micro sign.
char si_prefix_letter(int power);

// 10.0 raised to |p| by repeated squaring, its reciprocal for negative p.
// Stored factors were computed this way, so the bits of the result matter:
// neither pow nor a table of decimal literals gives the same doubles.
double power_of_ten(int p);

// floor(ln|x| / ln 10 + 0.0001): values up to about 0.023 % below a power of
// ten count as that power (999.9 gives 3, 0.1 gives -1). 0 for zero,
// infinite and NaN x, whose logarithm has no integer floor.
int decimal_exponent(double x);

}  // namespace si

#endif
