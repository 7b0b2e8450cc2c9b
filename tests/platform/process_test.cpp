/*
 * Tests StartDetached, which starts a program from an argument vector without waiting for it and
 * reports failures as text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_device.hpp"

namespace {

TEST(StartDetached, RefusesNoProgramAndReportsOneThatCannotStart) {
  std::string error;
  // An empty argument list and a program that cannot start both return false, and the second error
  // names the program.
  EXPECT_FALSE(platform::StartDetached({}, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(platform::StartDetached({"qk7-no-such-program-here", "x"}, error));
  EXPECT_NE(error.find("qk7-no-such-program-here"), std::string::npos) << error;
}

TEST(StartDetached, RunsWithoutAShellOnOurDescriptorsAndWithoutWaiting) {
  testing_support::TempDevice device;
  std::filesystem::path const out = device.Root() / "report";
  // A descriptor of ours left inheritable on purpose: the program must not get it.
  int const ours = open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 0);
  // The arguments reach the program unchanged: no shell expands the "$" of the second one.
  std::string const script = "{ readlink /proc/$$/fd/0; [ -e /proc/$$/fd/" + std::to_string(ours) +
                             " ] && echo inherited; echo \"$1\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  std::string error;
  bool const started = platform::StartDetached({"sh", "-c", script, out.string(), "$HOME;x"}, error);
  close(ours);
  ASSERT_TRUE(started) << error;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to ten seconds because the call returns before the detached program finishes.
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // Standard input is /dev/null and no "inherited" line appears, so our open descriptor did not
  // reach the program.
  EXPECT_EQ(text.str(), "/dev/null\n$HOME;x\n");
}

}  // namespace
