#include "engine/base/numbers.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace engine {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether `s` is a whole decimal number as parseFloat describes it; `nonZero` says whether a
/// digit before the exponent is not 0 (a value that reads as zero then underflowed).
bool wellFormed(std::string_view s, bool& nonZero) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digits = 0;
  nonZero = false;
  auto mantissaDigits = [&] {
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits) nonZero = nonZero || s[i] != '0';
  };
  mantissaDigits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissaDigits();
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponentStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == exponentStart) return false;
  }
  return i == s.size();
}

/// strtof and strtod read the decimal point of the thread's locale: they run in the "C" one.
class CLocale {
 public:
  CLocale() : previous_(::uselocale(locale())) {}
  ~CLocale() { ::uselocale(previous_); }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  static locale_t locale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous_;
};

template <typename T, typename Convert>
bool parse(std::string_view text, T& out, Convert convert) {
  bool nonZero = false;
  if (!wellFormed(text, nonZero)) return false;
  const std::string copy(text);  // strtof needs the terminating NUL
  T value;
  {
    CLocale c;
    value = convert(copy.c_str(), nullptr);
  }
  if (!std::isfinite(value) || (value == 0 && nonZero)) return false;
  out = value;
  return true;
}

}  // namespace

bool parseFloat(std::string_view text, float& out) {
  return parse(text, out, [](const char* s, char** end) { return std::strtof(s, end); });
}

bool parseDouble(std::string_view text, double& out) {
  return parse(text, out, [](const char* s, char** end) { return std::strtod(s, end); });
}

}  // namespace engine
