// Decimal numbers from text: what parseFloat and parseDouble take and refuse, in any locale, and
// (where the C++ library has it) the same answers as std::from_chars on many generated texts.
#include "engine/base/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

struct Case {
  const char* text;
  bool accepted;
  float value;  // when accepted
};

const Case kCases[] = {
    {"0", true, 0.0f},
    {"-0", true, -0.0f},
    {"1", true, 1.0f},
    {"00001", true, 1.0f},
    {"1.", true, 1.0f},
    {".5", true, 0.5f},
    {"-.5", true, -0.5f},
    {"0.05", true, 0.05f},
    {"-12.375", true, -12.375f},
    {"1e3", true, 1000.0f},
    {"1E+3", true, 1000.0f},
    {"2.5e-1", true, 0.25f},
    {"3.4028235e38", true, std::numeric_limits<float>::max()},
    {"1e-45", true, std::numeric_limits<float>::denorm_min()},  // the smallest float still reads
    {"0e-999", true, 0.0f},
    {"0.000e999", true, 0.0f},
    {"", false, 0},
    {".", false, 0},
    {"-", false, 0},
    {"+1", false, 0},
    {"--1", false, 0},
    {" 1", false, 0},
    {"1 ", false, 0},
    {"1,5", false, 0},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"1.2.3", false, 0},
    {"0x10", false, 0},
    {"1f", false, 0},
    {"inf", false, 0},
    {"-infinity", false, 0},
    {"nan", false, 0},
    {"1e39", false, 0},          // too large
    {"3.4028236e38", false, 0},  // rounds past the largest float
    {"7e-46", false, 0},         // rounds to zero
    {"-1e-400", false, 0},
};

void expectCases() {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    float f = 42.0f;
    ASSERT_EQ(engine::parseFloat(c.text, f), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(f, c.value);
    EXPECT_EQ(std::signbit(f), std::signbit(c.value));
    double d = 0;
    ASSERT_TRUE(engine::parseDouble(c.text, d));
    EXPECT_EQ(static_cast<float>(d), c.value);
  }
}

}  // namespace

TEST(Numbers, TakesDecimalsAndRefusesEverythingElse) { expectCases(); }

TEST(Numbers, ReadsOnlyTheTextItIsGiven) {
  // A view into a longer text: the digits after it are not part of the number.
  const std::string text = "1.25e2x";
  float f = 0;
  ASSERT_TRUE(engine::parseFloat(std::string_view(text).substr(0, 6), f));
  EXPECT_EQ(f, 125.0f);
  EXPECT_FALSE(engine::parseFloat(text, f));
}

TEST(Numbers, DoublesKeepTheirPrecision) {
  double d = 0;
  ASSERT_TRUE(engine::parseDouble("0.1", d));
  EXPECT_EQ(d, 0.1);
  ASSERT_TRUE(engine::parseDouble("1e300", d));
  EXPECT_EQ(d, 1e300);
  EXPECT_FALSE(engine::parseDouble("1e309", d));
  EXPECT_FALSE(engine::parseDouble("1e-330", d));
}

TEST(Numbers, AProcessLocaleWithADecimalCommaChangesNothing) {
  const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* chosen = nullptr;
  for (const char* name : locales)
    if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point == std::string(",")) {
      chosen = name;
      break;
    }
  if (!chosen) {
    std::setlocale(LC_ALL, before.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  SCOPED_TRACE(chosen);
  expectCases();
  std::setlocale(LC_ALL, before.c_str());
}

#if defined(__cpp_lib_to_chars)
// The numbers the game wrote before were read with std::from_chars: texts in the shape numbers
// take, mutated at random, give the same answer and the same value.
TEST(Numbers, AgreesWithFromChars) {
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789.-+eE x,";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 12);
  std::uniform_real_distribution<double> magnitude(-50, 50);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      // A real number's text, sometimes with one character changed.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*g", 1 + static_cast<int>(i % 12),
                    std::pow(10.0, magnitude(rng)) * (i % 4 == 0 ? -1 : 1));
      text = buf;
      if (i % 6 == 0) text[pick(rng) % text.size()] = alphabet[pick(rng)];
    } else {
      for (std::size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
    }
    SCOPED_TRACE("\"" + text + "\"");
    const char* end = text.data() + text.size();
    float expected = 0, got = 0;
    const auto r = std::from_chars(text.data(), end, expected);
    const bool fromChars = r.ec == std::errc() && r.ptr == end && std::isfinite(expected);
    ASSERT_EQ(engine::parseFloat(text, got), fromChars);
    if (fromChars) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected));
    }
    double expectedD = 0, gotD = 0;
    const auto rd = std::from_chars(text.data(), end, expectedD);
    const bool fromCharsD = rd.ec == std::errc() && rd.ptr == end && std::isfinite(expectedD);
    ASSERT_EQ(engine::parseDouble(text, gotD), fromCharsD);
    if (fromCharsD) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(gotD), std::bit_cast<std::uint64_t>(expectedD));
    }
  }
}
#endif
