// decimal.h - decimal numbers read and written with '.' as the separator, whatever locale the
// game has set: rule bounds and values from the server, and numbers in messages and listings.
#pragma once

#include <stddef.h>

// The leading decimal number of text: optional whitespace and sign, digits with an optional
// point, an optional exponent; 0 when the text does not begin with one (no hex, inf or nan).
double cl_readDecimal(const char* text);

// value with the given number of decimals (0 to 20), as "%.*f" writes it in the C locale;
// returns the length written into out (cap bytes, always terminated).
size_t cl_formatDecimal(char* out, size_t cap, double value, int decimals);
