#pragma once
// The position dialog: latitude and longitude in decimal degrees. The page's logic; the window
// draws it. Opened on the map centre; on OK a position with both coordinates non-zero becomes
// the new centre.

#include <optional>
#include <string>
#include <string_view>

#include "mapview/map_projection.hpp"

namespace app {

// A coordinate as typed: decimal degrees, "." or "," as the decimal mark, surrounding blanks
// allowed; nothing when it is not a number or lies outside [-limit, limit].
std::optional<double> ParseDegrees(std::string_view text, double limit);

class PositionDialog {
 public:
  static constexpr std::size_t kMaxText = 24;

  explicit PositionDialog(mapview::MapPoint centre);

  // The edit fields (ASCII), at most kMaxText characters each.
  std::string & Latitude() { return m_latitude; }
  std::string & Longitude() { return m_longitude; }

  // The point to centre on after OK: nothing when a field is not a coordinate in range or when
  // either coordinate is zero. A field left as it opened keeps the centre's exact coordinate
  // (the text shows it rounded).
  std::optional<mapview::MapPoint> Target() const;

 private:
  mapview::MapPoint m_centre;
  std::string m_openLatitude, m_openLongitude;
  std::string m_latitude, m_longitude;
};

}  // namespace app
