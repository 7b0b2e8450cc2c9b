#pragma once
// Our font compiler: renders a TrueType font with FreeType into the ".vmf" layout the
// navigator draws text with. Glyphs are 4-bit anti-aliased; the code map covers every code point
// of the five character tables (Latin-1, Latin-2, Latin-4, Cyrillic, Greek); rotated text uses
// pre-rotated glyph sets, interleaved so that a set is reached by a small offset (glyph k of set
// s is glyph 1 + k * sets + s), combined with quarter turns.

#include <string>

#include "draw/vmf_format.hpp"

namespace fontc {

struct FontOptions {
  int pixelSize = 11;
  bool bold = false;    // emboldened when the face is not bold itself
  bool narrow = false;  // condensed horizontally
  // Glyph sets per quarter turn (one every 90 / sets degrees); 0 picks the most that fit the
  // atlas (a glyph's atlas row is 16-bit).
  int sets = 0;
};

struct FontReport {
  int glyphs = 0;       // distinct code points with a glyph
  int missing = 0;      // code points of the tables the face has no glyph for
  int sets = 0;
  std::uint32_t atlasRows = 0;
};

// Renders the face at `ttfPath` into `out`. False with `error` set when FreeType cannot open
// or render it, or the glyphs cannot fit even one set.
bool CompileFont(std::string const & ttfPath, FontOptions const & options, draw::VmfTables & out,
                 FontReport & report, std::string & error);

}  // namespace fontc
