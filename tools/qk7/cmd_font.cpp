// qk7 font build, qk7 font info: our font compiler and a look at a compiled font.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iostream>

#include "core/text.hpp"
#include "draw/font_draw.hpp"
#include "draw/vmf_writer.hpp"
#include "platform/codepage.hpp"
#include "platform/file.hpp"
#include "tools/fontc/font_compiler.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

// The form test allows an optional leading minus and digits only, at most six characters in all.
// '-12' and '120' pass, while '1234567', '+5' and '-' do not. The parsed value must then lie in
// lo..hi.
bool ParseInt(std::string const & text, int lo, int hi, int & value) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  if (i >= text.size() || text.find_first_not_of("0123456789", i) != std::string::npos ||
      text.size() > 6)
    return false;
  value = core::ParseDecimal(text);
  return value >= lo && value <= hi;
}

int RunBuild(Args & args) {
  fontc::FontOptions options;
  options.bold = args.TakeFlag("--bold");
  options.narrow = args.TakeFlag("--narrow");
  std::string size, sets, output;
  bool missing = false;
  bool const hasSize = args.TakeOption("--size", size, missing);
  bool const hasSets = args.TakeOption("--sets", sets, missing);
  // Both -o and --output are accepted; --output is only looked for when -o is absent.
  bool const hasOut = args.TakeOption("-o", output, missing) || args.TakeOption("--output", output, missing);
  auto const & p = args.Positional();
  // The subcommand word is still among the positionals, so two are needed: "build" and the TTF
  // path.
  if (missing || !args.OnlyPositional() || p.size() != 2 || !hasSize || !hasOut)
    return UsageError("font");
  if (!ParseInt(size, 4, 120, options.pixelSize)) return UsageError("font", "--size must be 4 to 120");
  // Without --sets, options.sets stays 0 and CompileFont picks the count itself.
  if (hasSets && !ParseInt(sets, 1, 90, options.sets)) return UsageError("font", "--sets must be 1 to 90");

  draw::VmfTables tables;
  fontc::FontReport report;
  std::string error;
  if (!fontc::CompileFont(p[1], options, tables, report, error)) {
    std::cerr << "qk7 font: " << error << "\n";
    return kExitFailure;
  }
  auto const bytes = draw::WriteVmf(tables);
  if (int const rc = platform::WriteHostFileAtomically(output, bytes); rc != 0) {
    std::cerr << "qk7 font: cannot write " << output << ": " << std::strerror(rc) << "\n";
    return kExitFailure;
  }
  // The atlas width in pixels is twice the stride, because each byte holds two pixels.
  std::cout << output << ": " << report.glyphs << " characters, " << report.missing
            << " missing, " << report.sets << " glyph sets, atlas " << tables.atlasStride * 2
            << " x " << report.atlasRows << ", " << bytes.size() << " bytes\n";
  return kExitOk;
}

int RunInfo(Args & args) {
  std::string text, mode;
  bool missing = false;
  bool const hasText = args.TakeOption("--text", text, missing);
  bool const hasMode = args.TakeOption("--mode", mode, missing);
  auto const & p = args.Positional();
  if (missing || !args.OnlyPositional() || p.size() != 2) return UsageError("font");
  int modeValue = draw::kDefaultFontMode;
  if (hasMode && !ParseInt(mode, 0, 255, modeValue)) return UsageError("font", "bad --mode");

  std::ifstream file(p[1], std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  // The stream state after the copy decides success, so a file that could not be opened yields no
  // content.
  auto const content = file ? std::optional<std::string>(read.str()) : std::nullopt;
  if (!content) {
    std::cerr << "qk7 font: cannot read " << p[1] << "\n";
    return kExitFailure;
  }
  draw::CFontDraw font;
  draw::MemoryFontInput in(std::as_bytes(std::span(content->data(), content->size())));
  if (!font.LoadFont(in)) return kExitFailure;
  font.SetMode(modeValue);
  auto const & t = font.Tables();
  int sets = 1;
  // The set count is recovered as one more than the largest set offset in the rotation table.
  for (auto const & r : t.rotations) sets = std::max(sets, r.setOffset + 1);
  std::cout << "magic " << (t.isV4 ? "V4" : "2A") << "\n"
            << "glyphs " << t.glyphs.size() << "\n"
            << "codes " << t.codeMap.size() << "\n"
            << "sets " << sets << "\n"
            << "atlas " << t.atlasStride * 2 << " x " << t.atlasRows << "\n"
            << "digit width " << font.DigitWidth() << "\n"
            << "line height " << font.LineHeight() << "\n";
  if (t.isV4) {
    std::string desc(reinterpret_cast<char const *>(t.v4Block.data()), t.v4Block.size());
    // The description is shown up to its first NUL, or whole when it has none.
    desc.resize(desc.find('\0') == std::string::npos ? desc.size() : desc.find('\0'));
    std::cout << "description " << desc << "\n";
  }
  if (hasText) {
    // The text is converted into the code page of the mode's character-set group before measuring,
    // so the bytes match that mode.
    auto const bytes = platform::FromUtf8(text, platform::CodePageForCharsetGroup(modeValue));
    std::cout << "width " << font.TextWidth(bytes) << "\n"
              << "height " << font.TextHeight(bytes) << "\n";
  }
  return kExitOk;
}

int RunFont(Args & args) {
  auto const & p = args.Positional();
  // The subcommand word stays in the positionals, which is why RunBuild and RunInfo each expect
  // two.
  if (!p.empty() && p[0] == "build") return RunBuild(args);
  if (!p.empty() && p[0] == "info") return RunInfo(args);
  return UsageError("font");
}

QK7_COMMAND("font",
            "font build TTF --size PX [--bold] [--narrow] [--sets N] -o FILE.vmf\n"
            "font info FILE.vmf [--text TEXT] [--mode N]",
            RunFont, false);

}  // namespace
}  // namespace qk7
