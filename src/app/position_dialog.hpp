#pragma once
// The position dialog: latitude and longitude in decimal degrees. The page's logic; the window
// draws it. Opened on the map centre; on OK a position with both coordinates non-zero becomes
// the new centre.

#include <optional>
#include <string>
#include <string_view>

#include "core/language_database.hpp"
#include "mapview/map_projection.hpp"

namespace app {

// A coordinate as typed: decimal degrees, "." or "," as the decimal mark, surrounding blanks
// allowed; nothing when it is not a number or lies outside [-limit, limit].
std::optional<double> ParseDegrees(std::string_view text, double limit);

class PositionDialog {
 public:
  static constexpr std::size_t kMaxText = 24;

  // The texts come from the block "MAINAPP" of `language` when there is one, else they are
  // the keys themselves.
  explicit PositionDialog(mapview::MapPoint centre, core::LanguageDatabase * language = nullptr);

  // Interface texts (8-bit).
  std::string const & Title() const { return m_title; }
  std::string const & LatitudeLabel() const { return m_latitudeLabel; }
  std::string const & LongitudeLabel() const { return m_longitudeLabel; }
  std::string const & OkText() const { return m_okText; }
  std::string const & CancelText() const { return m_cancelText; }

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
  std::string m_title, m_latitudeLabel, m_longitudeLabel, m_okText, m_cancelText;
};

}  // namespace app
