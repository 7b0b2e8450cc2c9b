// qk7 render: one map frame drawn exactly as the navigator draws it for a view, written as a
// PNG. Cells are loaded until every visible cell is cached, then the frame is drawn.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "mapview/map_renderer.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/png_writer.hpp"

namespace qk7 {
namespace {

// One name serves for both the usage errors and the registration below.
constexpr char kName[] = "render";

// The whole text must be one finite number; from_chars accepts neither leading blanks nor a
// leading '+'.
bool ParseNumber(std::string_view text, double & value) {
  if (text.empty()) return false;
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// "a,b,..." into exactly `count` numbers.
bool ParseList(std::string const & text, std::size_t count, std::vector<double> & out) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t const comma = text.find(',', start);
    double v = 0;
    if (!ParseNumber(std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
      return false;
    out.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out.size() == count;
}

bool ValidLatLon(double lat, double lon) {
  return lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
}

// Longitude becomes x and latitude becomes y, as in the map code.
mapdb::MapPoint ToMapPoint(double lat, double lon) {
  return {mapdb::DegreesToUnits(lon), mapdb::DegreesToUnits(lat)};
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

int RunRender(Args & args) {
  std::string center, scale, size, rotate, night, out, bbox, frames;
  bool missing = false;
  bool const hasCenter = args.TakeOption("--center", center, missing);
  bool const hasScale = args.TakeOption("--scale", scale, missing);
  bool const hasSize = args.TakeOption("--size", size, missing);
  bool const hasRotate = args.TakeOption("--rotate", rotate, missing);
  bool const hasNight = args.TakeOption("--night", night, missing);
  bool const hasBbox = args.TakeOption("--bbox", bbox, missing);
  bool const hasFrames = args.TakeOption("--frames", frames, missing);
  bool const hasOut = args.TakeOption("-o", out, missing);
  bool const aa = args.TakeFlag("--aa");
  bool const noLabels = args.TakeFlag("--no-labels");
  bool const time = args.TakeFlag("--time");
  if (missing || !args.OnlyPositional() || !args.Positional().empty() || !hasOut)
    return UsageError(kName);
  // Either --bbox alone, or both --center and --scale: --bbox with --center fails the first test,
  // and --center without --scale fails the second.
  if (hasBbox == (hasCenter || hasScale) || (!hasBbox && !(hasCenter && hasScale)))
    return UsageError(kName, "give --center and --scale, or --bbox");

  // Default picture size when --size is not given.
  int width = 480, height = 640;
  if (hasSize) {
    auto const x = size.find('x');
    double w = 0, h = 0;
    // Both sides must be whole numbers from 16 to 4096; "800x600.5" is rejected.
    if (x == std::string::npos || !ParseNumber(std::string_view(size).substr(0, x), w) ||
        !ParseNumber(std::string_view(size).substr(x + 1), h) || w < 16 || h < 16 || w > 4096 ||
        h > 4096 || w != std::floor(w) || h != std::floor(h))
      return UsageError(kName, "--size takes WxH, 16 to 4096 pixels each");
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  // -1 marks that no --rotate was given, so SetRotation is skipped.
  int rotation = -1;
  if (hasRotate) {
    double deg = 0;
    if (!ParseNumber(rotate, deg) || deg < -3600 || deg > 3600)
      return UsageError(kName, "--rotate takes a heading in degrees");
    // Heading up: the map is turned back by the heading.
    int const tenths = static_cast<int>(std::lround(deg * 10.0)) % 3600;
    // Tenths of a degree, turned back and folded into 0..3599: 90 degrees gives 900 and so 2700;
    // -90 gives -900 and so 900; 360 gives 0.
    rotation = ((3600 - tenths) % 3600 + 3600) % 3600;
  }
  // 0 means no night colour transform.
  int transform = 0;
  if (hasNight) {
    double n = 0;
    if (!ParseNumber(night, n) || n < 1 || n > 8 || n != std::floor(n))
      return UsageError(kName, "--night takes a transform 1-8");
    transform = static_cast<int>(n);
  }
  int frameCount = 1;
  if (hasFrames) {
    double n = 0;
    if (!ParseNumber(frames, n) || n < 1 || n > 10000 || n != std::floor(n))
      return UsageError(kName, "--frames takes 1-10000");
    frameCount = static_cast<int>(n);
  }

  auto const started = std::chrono::steady_clock::now();
  auto renderer = std::make_unique<mapview::MapRenderer>();
  // Both calls allocate the picture buffers, so a failure of either is reported as a lack of
  // memory.
  if (!renderer->SetScreenSize(width, height) || !renderer->SetSupersampling(aa)) {
    std::cerr << "qk7 render: no memory for the picture\n";
    return kExitFailure;
  }
  mapview::MapProjection & projection = renderer->Projection();
  std::vector<double> v;
  if (hasBbox) {
    // The box must have its minimum strictly below its maximum on both axes.
    if (!ParseList(bbox, 4, v) || !ValidLatLon(v[0], v[1]) || !ValidLatLon(v[2], v[3]) ||
        v[0] >= v[2] || v[1] >= v[3])
      return UsageError(kName, "--bbox takes MINLAT,MINLON,MAXLAT,MAXLON");
    projection.Fit(ToMapPoint(v[0], v[1]), ToMapPoint(v[2], v[3]));
  } else {
    double s = 0;
    if (!ParseList(center, 2, v) || !ValidLatLon(v[0], v[1]))
      return UsageError(kName, "--center takes LAT,LON in degrees");
    // The scale must lie in (0, 1e7] longitude units per pixel.
    if (!ParseNumber(scale, s) || s <= 0 || s > 1e7)
      return UsageError(kName, "--scale takes longitude units per pixel");
    projection.SetView(ToMapPoint(v[0], v[1]), s);
  }
  // The rotation is applied after the view, which was set by Fit or SetView above.
  if (rotation >= 0) projection.SetRotation(rotation, true);

  auto const & files = renderer->Database().Collection().Files();
  bool const open = renderer->Database().Open();
  // The command fails if Open fails or if no map file is marked present.
  if (!open || std::none_of(files.begin(), files.end(), [](auto const & f) { return f.present; })) {
    std::cerr << "qk7 render: no map in the home directory's VSDB/\n";
    return kExitFailure;
  }
  auto const opened = std::chrono::steady_clock::now();
  int cells = 0;
  // LoadCells is called until it reports that every visible cell is cached; `cells` sums what each
  // call loaded.
  for (;;) {
    mapview::LoadResult const r = renderer->LoadCells();
    cells += r.loaded;
    if (r.complete) break;
  }
  auto const loaded = std::chrono::steady_clock::now();
  // The first frame also loads the fonts and fill patterns; the others are the steady state.
  double first = 0, best = 0, total = 0;
  // Frame 0 is timed on its own; best and total cover frames 1 to N-1, so --frames 3 gives a mean
  // over 2 frames.
  for (int i = 0; i < frameCount; ++i) {
    auto const t0 = std::chrono::steady_clock::now();
    renderer->RenderFrame(!noLabels);
    double const ms = Milliseconds(std::chrono::steady_clock::now() - t0);
    if (i == 0) {
      first = ms;
      continue;
    }
    // Frame 1 seeds the best time; later frames can only lower it.
    best = i == 1 ? ms : std::min(best, ms);
    total += ms;
  }
  // The colour transform changes only the finished screen, after all frames have been drawn, just
  // before it is written.
  if (transform != 0) renderer->Screen().ColorTransform(transform);
  std::string error;
  if (!WritePng(renderer->Screen(), out, error)) {
    std::cerr << "qk7 render: " << error << "\n";
    return kExitFailure;
  }
  if (time) {
    mapview::FrameStats const & st = renderer->Stats();
    // With a single frame there are no steady frames, so the mean is left out rather than divided
    // by zero.
    int const steady = frameCount - 1;
    std::fprintf(stderr, "open %.2f ms, cell loading %.2f ms (%d cells), first frame %.2f ms (with fonts), "
                         "first frame after %.2f ms",
                 Milliseconds(opened - started), Milliseconds(loaded - opened), cells, first,
                 Milliseconds(loaded - started) + first);
    if (steady > 0)
      std::fprintf(stderr, ", frame %.3f ms (mean of %d, best %.3f ms)", total / steady, steady, best);
    std::fprintf(stderr,
                 "; level %d, %d cells drawn, %d areas, %d lines, %d roads, %d settlements, "
                 "%d of %d labels placed\n",
                 projection.ScaleLevel(), st.cells, st.areas, st.lines, st.roads, st.settlements,
                 st.labelsPlaced, st.labels);
  }
  return kExitOk;
}

QK7_COMMAND(kName,
            "render (--center LAT,LON --scale S | --bbox MINLAT,MINLON,MAXLAT,MAXLON) [--size WxH] "
            "[--aa] [--rotate DEG] [--no-labels] [--night 1-8] [--frames N] [--time] -o OUT.png",
            RunRender);

}  // namespace
}  // namespace qk7
