// qk7 png: an image the navigator can load (8-bit ".bmp", ".tga", "pattern.dat"), as PNG.
#include <iostream>
#include <string>

#include "draw/bitmap_draw.hpp"
#include "platform/file.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/png_writer.hpp"

namespace qk7 {
namespace {

// Reads the whole file at once, refusing a size that is negative or above kMaxImageFileBytes; it
// succeeds only if every byte was read.
bool ReadHostFile(std::string const & path, std::string & bytes) {
  platform::File file = platform::File::OpenHostPath(path, platform::OpenMode::Read);
  if (!file.IsOpen()) return false;
  std::int64_t const size = file.Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > draw::kMaxImageFileBytes) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return file.Read(bytes.data(), bytes.size()) == size;
}

int RunPng(Args & args) {
  if (!args.OnlyPositional() || args.Positional().size() != 2) return UsageError("png");
  std::string const & input = args.Positional()[0];
  std::string const & output = args.Positional()[1];
  std::string bytes;
  if (!ReadHostFile(input, bytes)) {
    std::cerr << "qk7 png: cannot read " << input << "\n";
    return kExitFailure;
  }
  auto const data = std::as_bytes(std::span(bytes));
  draw::CBitmapDraw image;
  // ".tga" anywhere in the path selects the TGA decoder; every other input goes through DecodeBmp
  // with 16 as its second argument.
  bool const tga = input.find(".tga") != std::string::npos;
  if (!(tga ? image.DecodeTga(data, input) : image.DecodeBmp(data, 16, input))) {
    std::cerr << "qk7 png: " << input << " is not an image the navigator loads\n";
    return kExitFailure;
  }
  draw::CBitmapDraw shown;
  draw::DrawSurface const * picture = &image;
  // A 32-bit picture is copied onto a new 16-bit canvas that is first filled with 0xFFFF (white);
  // the PNG is then written from that canvas.
  if (image.BitsPerPixel() == 32) {  // its alpha over white
    if (!shown.Allocate(image.Width(), image.Height(), 16)) return kExitFailure;
    for (int y = 0; y < shown.Height(); ++y)
      std::fill(shown.Row16(y), shown.Row16(y) + shown.Width(), std::uint16_t{0xFFFF});
    image.CopyRect(0, 0, image.Width(), image.Height(), shown, 0, 0);
    picture = &shown;
  } else if (image.BitsPerPixel() != 16) {
    std::cerr << "qk7 png: 8-bit images carry no colours\n";
    return kExitFailure;
  }
  std::string error;
  // The PNG is written from the white canvas when one was made, otherwise from the decoded image
  // itself.
  if (!WritePng(*picture, output, error)) {
    std::cerr << "qk7 png: " << output << ": " << error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

QK7_COMMAND("png", "png IMAGE OUT.png", RunPng, false);

}  // namespace
}  // namespace qk7
