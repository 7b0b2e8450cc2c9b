// qk7 cat: a data file as the navigator reads it (archive member first, then the plain file).
#include <cstdio>
#include <iostream>
#include <vector>

#include "core/file_lib.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

int RunCat(Args & args) {
  auto const & p = args.Positional();
  if (p.size() != 1 || !args.OnlyPositional()) return UsageError("cat");
  core::FileLib file("qk7 cat");
  if (file.Open(platform::FromUtf8(p[0])) < 0) {
    std::cerr << "qk7 cat: cannot open " << p[0] << "\n";
    return kExitFailure;
  }
  std::vector<std::byte> buffer(core::kDataBlockUnit);
  for (;;) {
    std::size_t n = 0;
    bool const ok = file.Read(buffer, n);
    if (n > 0 && std::fwrite(buffer.data(), 1, n, stdout) != n) return kExitFailure;
    if (!ok) {
      std::cerr << "qk7 cat: " << p[0] << ": damaged block at offset " << file.Position() << "\n";
      return kExitFailure;
    }
    if (n < buffer.size()) break;
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

QK7_COMMAND("cat", "cat PATH", RunCat, false);

}  // namespace
}  // namespace qk7
