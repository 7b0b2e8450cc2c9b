#pragma once
// PNG files of 16-bit surfaces (tests, the command-line tool, screenshots).

#include <string>

#include "draw/draw_surface.hpp"

namespace qk7 {

// Writes the RGB565 surface as an 8-bit RGB PNG through a temporary file and a rename.
// False with `error` set when the surface is not 16-bit or the file cannot be written.
bool WritePng(draw::DrawSurface const & surface, std::string const & hostPath, std::string & error);

}  // namespace qk7
