#pragma once
// Heading smoothing: the last ten headings as unit vectors (scale 4096); the smoothed heading is
// the direction of their sum.

#include <array>
#include <cstdint>

#include "gps/gps_fix.hpp"

namespace gps {

using HeadingHistory = std::array<std::array<std::int16_t, 2>, kHeadingHistory>;

// 4096 * sin(i / 10 degrees) for i = 0..4499: a whole turn in tenths of a degree and a quarter
// more, so the cosine of i is entry i + 900.
std::array<std::int16_t, 4500> const & SineTable();

// Returns the smoothed heading (tenths of a degree, 0..3599) of the history as it was, then
// pushes `courseDeg` as the newest entry (the oldest drops out). A course that is not finite
// counts as 0.
std::int32_t SmoothHeading(HeadingHistory & history, double courseDeg);

}  // namespace gps
