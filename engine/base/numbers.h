#pragma once
// Decimal numbers from text, the same on every C++ library and in every locale (libc++ before 20
// has no std::from_chars for floating point; strtof alone follows the locale and takes more).
//
//   float x;
//   if (!engine::parseFloat("-0.25e1", x)) ...  // x == -2.5f
#include <string_view>

namespace engine {

/// Reads all of `text` as std::from_chars does: an optional '-', digits with an optional '.'
/// (at least one digit), an optional exponent ("e-3"); nothing else: no spaces, no '+', no hex.
/// The value is the nearest float (double). False when the text is not such a number, or when
/// the number is too large for the type or so small that it would read as zero. Unlike
/// from_chars, "inf" and "nan" are refused too.
bool parseFloat(std::string_view text, float& out);
bool parseDouble(std::string_view text, double& out);

}  // namespace engine
