// qk7 afl pack, qk7 afl list: library archives of our own data directories.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "core/afl_directory.hpp"
#include "core/block_writer.hpp"
#include "platform/codepage.hpp"
#include "platform/file.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

namespace fs = std::filesystem;

// Only regular files directly in `directory` are archived, in sorted path order, so the member
// order does not depend on the listing order.
int Pack(std::string const & directory, std::string const & archivePath) {
  std::error_code ec;
  std::vector<fs::path> files;
  // The iterator reports errors through ec. The loop stops at the first one, which is reported
  // below.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  if (ec) {
    std::cerr << "qk7 afl: cannot list " << directory << ": " << ec.message() << "\n";
    return kExitFailure;
  }
  std::sort(files.begin(), files.end());
  core::AflWriter writer;
  for (fs::path const & path : files) {
    std::string const shown = path.filename().string();
    std::uintmax_t const size = fs::file_size(path, ec);
    // If the size cannot be read, ec stays set. The size check is skipped then, and the read check
    // below reports the file instead.
    if (!ec && size > core::kAflMaxMemberSize) {
      std::cerr << "qk7 afl: " << shown << ": " << size << " bytes is larger than a member may be ("
                << core::kAflMaxMemberSize << " bytes, 30 blocks of 32768)\n";
      return kExitFailure;
    }
    platform::File file = platform::File::OpenHostPath(path.string(), platform::OpenMode::Read);
    // With ec set the buffer is empty, and the test below fails on ec before anything is read.
    std::vector<std::byte> data(ec ? 0 : size);
    // A short read counts as a failure, so a member is added only with all of its bytes.
    if (ec || !file.IsOpen() || file.Read(data) != static_cast<std::int64_t>(data.size())) {
      std::cerr << "qk7 afl: cannot read " << path.string() << "\n";
      return kExitFailure;
    }
    std::string error;
    // Member names are converted from UTF-8. The first member the writer refuses stops the whole
    // pack.
    if (!writer.AddMember(platform::FromUtf8(shown), data, error)) {
      std::cerr << "qk7 afl: " << shown << ": " << error << "\n";
      return kExitFailure;
    }
  }
  std::string error;
  int const rc = writer.WriteHostFile(archivePath, error);
  if (rc != 0) {
    std::cerr << "qk7 afl: cannot write " << archivePath << ": "
              << (error.empty() ? std::generic_category().message(rc) : error) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

int List(std::string const & archivePath) {
  platform::File file = platform::File::OpenHostPath(archivePath, platform::OpenMode::Read);
  core::BlockDecoder decoder;
  core::AflDirectory directory;
  if (!file.IsOpen() || !directory.Read(file, decoder)) {
    std::cerr << "qk7 afl: " << archivePath << " is not a readable archive\n";
    return kExitFailure;
  }
  for (std::size_t i = 0; i < directory.Count(); ++i) {
    auto const name = directory.Name(i);
    // A member whose name cannot be converted is listed as "?"; its size is printed either way.
    std::cout << (name ? platform::ToUtf8(*name) : std::string("?")) << " "
              << directory.Size(i) << "\n";
  }
  return kExitOk;
}

int RunAfl(Args & args) {
  std::string output;
  bool missing = false;
  bool const hasOutput = args.TakeOption("-o", output, missing);
  if (missing || !args.OnlyPositional()) return UsageError("afl");
  auto const & p = args.Positional();
  // pack needs -o and list must not have it; any other shape is a usage error.
  if (p.size() == 2 && p[0] == "pack" && hasOutput) return Pack(p[1], output);
  if (p.size() == 2 && p[0] == "list" && !hasOutput) return List(p[1]);
  return UsageError("afl");
}

QK7_COMMAND("afl", "afl pack DIR -o ARCHIVE.afl\nafl list ARCHIVE.afl", RunAfl, false);

}  // namespace
}  // namespace qk7
