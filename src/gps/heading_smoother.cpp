/*
 * Keeps a fixed history of headings as integer unit vectors taken from a precomputed sine table,
 * and returns the direction of their summed vector in tenths of a degree. SmoothHeading reads the
 * history before pushing, so the course it is given only shapes later results.
 */
#include "gps/heading_smoother.hpp"

#include <cmath>
#include <numbers>

namespace gps {
namespace {

constexpr double kPi = std::numbers::pi;

// Tenths of a degree brought into 0..3599.
std::int32_t WrapTenths(double tenths) {
  // The value is truncated before wrapping, so -15.7 becomes -15 and then 3585.
  if (!std::isfinite(tenths)) return 0;
  double wrapped = std::fmod(std::trunc(tenths), 3600.0);
  if (wrapped < 0) wrapped += 3600.0;
  return static_cast<std::int32_t>(wrapped);
}

}  // namespace

std::array<std::int16_t, 4500> const & SineTable() {
  static std::array<std::int16_t, 4500> const table = [] {
    std::array<std::int16_t, 4500> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(i / 10.0 * kPi / 180.0)));
    return t;
  }();
  return table;
}

std::int32_t SmoothHeading(HeadingHistory & history, double courseDeg) {
  std::int32_t const c = WrapTenths(courseDeg * 10.0);

  std::int32_t sumX = 0;
  std::int32_t sumY = 0;
  for (auto const & pair : history) {
    sumX += pair[0];
    sumY += pair[1];
  }
  std::int32_t const x = sumX / 16;
  std::int32_t const y = sumY / 16;
  double const r = std::sqrt(double(x) * x + double(y) * y);
  double const s = r == 0 ? 0.0 : std::asin(y / r);
  double angle = 0;
  // Entries are (-sin, cos), so x > 0 means a heading in the western half. Ten entries at 90
  // degrees sum to (-40960, 0), giving s = 0, angle π/2 and a result of 900.
  if (std::isfinite(s))
    angle = x > 0 ? s + 3 * kPi / 2 : kPi / 2 - s;
  else
    angle = y < 1 ? kPi : 0.0;
  angle = std::fmod(angle, 2 * kPi);
  std::int32_t const smoothed = WrapTenths(angle * 1800.0 / kPi);

  for (std::size_t i = history.size() - 1; i > 0; --i) history[i] = history[i - 1];
  auto const & sine = SineTable();
  // c is at most 3599, so c + 900 stays inside the 4500-entry table.
  history[0] = {static_cast<std::int16_t>(-sine[c]), sine[c + 900]};
  return smoothed;
}

}  // namespace gps
