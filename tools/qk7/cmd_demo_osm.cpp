// qk7 demo-osm: the embedded default region as an OpenStreetMap file.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/file.hpp"
#include "tools/compiler/demo_region.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

int RunDemoOsm(Args & args) {
  std::string out;
  bool missing = false;
  // -o is required, and an empty file name is refused as well.
  if (!args.TakeOption("-o", out, missing) || out.empty())
    return UsageError("demo-osm", "-o FILE.osm is required");
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("demo-osm");
  std::string const xml = compiler::DemoOsmXml();
  // The XML text is written as its raw bytes. A nonzero rc goes to strerror as an errno value.
  int const rc = platform::WriteHostFileAtomically(out, std::as_bytes(std::span(xml)));
  if (rc != 0) {
    std::cerr << "qk7 demo-osm: cannot write " << out << ": " << std::strerror(rc) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

QK7_COMMAND("demo-osm", "demo-osm -o FILE.osm", RunDemoOsm, false);

}  // namespace
}  // namespace qk7
