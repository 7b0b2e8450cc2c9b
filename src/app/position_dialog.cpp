/*
 * Turns coordinates typed into the position dialog into a map point. The constructor shows the
 * current centre as six-decimal degree texts, which become the editable latitude and longitude
 * fields, and it takes the interface texts from a language database when one is loaded.
 * ParseDegrees checks and converts a typed coordinate, and Target combines both fields into the
 * new centre or into nothing.
 */
#include "app/position_dialog.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "gps/gps_fix.hpp"

namespace app {
namespace {

std::string FormatDegrees(std::int32_t units) {
  char text[32];
  // Map units are turned back into degrees and rounded to six decimals for display.
  std::snprintf(text, sizeof text, "%.6f", units / gps::kMapUnitsPerDegree);
  return text;
}

}  // namespace

std::optional<double> ParseDegrees(std::string_view text, double limit) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // The trimmed text may hold at most kMaxText (24) characters.
  if (text.empty() || text.size() > PositionDialog::kMaxText) return std::nullopt;
  std::string number(text);
  for (char & c : number) {
    // A comma becomes a dot, so "47,5" reads as 47.5.
    if (c == ',') c = '.';
    // Only plain decimals: no exponents, "inf" or "nan".
    if (!(c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  char const * first = number.data();
  // A leading '+' is skipped because from_chars does not accept one.
  if (*first == '+') ++first;
  double value = 0;
  auto const [end, ec] = std::from_chars(first, number.data() + number.size(), value);
  // The number must fill the whole text, so "12.5.3" stops early and is refused.
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  // The limit is 90 for latitude and 180 for longitude; the bounds themselves are accepted.
  if (std::fabs(value) > limit) return std::nullopt;
  return value;
}

PositionDialog::PositionDialog(mapview::MapPoint centre, core::LanguageDatabase * language)
    : m_centre(centre),
      m_openLatitude(FormatDegrees(centre.y)),
      m_openLongitude(FormatDegrees(centre.x)),
      m_latitude(m_openLatitude),
      m_longitude(m_openLongitude) {
  bool const translated =
      language != nullptr && language->IsLoaded() && language->SelectBlock("MAINAPP");
  auto text = [&](std::string_view key) {
    return std::string(translated ? language->Lookup(key) : key);
  };
  m_title = text(core::LangKey("Poz\xED" "ci\xF3"));
  m_latitudeLabel = text(core::LangKey("Sz\xE9less\xE9g:"));
  m_longitudeLabel = text(core::LangKey("Hossz\xFAs\xE1g:"));
  m_okText = text(core::LangKey("OK"));
  m_cancelText = text(core::LangKey("M\xE9gse"));
}

std::optional<mapview::MapPoint> PositionDialog::Target() const {
  auto coordinate = [](std::string const & text, std::string const & opened, std::int32_t exact,
                       double limit) -> std::optional<std::int32_t> {
    // A field left untouched gives back the centre's exact units, so opening and confirming moves
    // nothing, even though the text shows a rounded value.
    if (text == opened) return exact;
    auto const degrees = ParseDegrees(text, limit);
    if (!degrees) return std::nullopt;
    return gps::DegreesToMapUnits(*degrees);
  };
  auto const y = coordinate(m_latitude, m_openLatitude, m_centre.y, 90.0);
  auto const x = coordinate(m_longitude, m_openLongitude, m_centre.x, 180.0);
  if (!x || !y) return std::nullopt;
  mapview::MapPoint const p{*x, *y};
  // A point with either coordinate at exactly zero is refused, even when both fields parsed.
  if (p.x == 0 || p.y == 0) return std::nullopt;
  return p;
}

}  // namespace app
