#pragma once
// Compile-time checks shared by the family tables of this folder. Every family is one
// component configured from a constexpr table of rows keyed by class name; these helpers let
// each table static_assert what its rows promise (unique names, valid pools, member counts).
#include <array>
#include <cstddef>
#include <string_view>

namespace hazard_family {

inline constexpr int kLevels = 10;

/// Whether no two rows of `rows` share a name (names are registry keys, case-sensitive).
template <class Rows>
constexpr bool namesUnique(const Rows& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (rows[i].name == rows[j].name) return false;
  return true;
}

/// Whether every row writes one of the ten level pools.
template <class Rows>
constexpr bool poolsValid(const Rows& rows) {
  for (const auto& r : rows)
    if (r.pool < 1 || r.pool > kLevels) return false;
  return true;
}

/// Number of rows that write pool `level`.
template <class Rows>
constexpr int countInPool(const Rows& rows, int level) {
  int n = 0;
  for (const auto& r : rows) n += r.pool == level ? 1 : 0;
  return n;
}

/// Whether pool N has exactly counts[N-1] members.
template <class Rows>
constexpr bool poolCountsAre(const Rows& rows, const std::array<int, kLevels>& counts) {
  for (int level = 1; level <= kLevels; ++level)
    if (countInPool(rows, level) != counts[static_cast<std::size_t>(level - 1)]) return false;
  return true;
}

/// Whether `name` is one of `names`.
template <std::size_t N>
constexpr bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

/// Whether the rows named in `names` are exactly those for which `pred` holds.
template <class Rows, std::size_t N, class Pred>
constexpr bool exactlyThese(const Rows& rows, const std::array<std::string_view, N>& names, Pred pred) {
  std::size_t found = 0;
  for (const auto& r : rows) {
    const bool listed = contains(names, r.name);
    if (listed != pred(r)) return false;
    found += listed ? 1 : 0;
  }
  return found == N;  // every listed name is a row
}

}  // namespace hazard_family
