/*
 * Runs the qk7 command-line tool as a separate process against a fresh temporary device and checks
 * its exit statuses, its output and the settings file it leaves behind. Run points the tool at the
 * fixture's device root, and Ini reads that file back, so tests can check what persisted between
 * runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_device.hpp"

namespace {

using testing_support::RunCommand;
using testing_support::TempDevice;

class Qk7 : public testing::Test {
protected:
  // Runs qk7 from the test's working directory against its device root.
  int Run(std::string const & args, std::string * out = nullptr) {
    // Single quotes keep the spaces in paths together for the shell, and stderr is dropped, so
    // only stdout and the exit status are compared.
    std::string const cmd = "cd '" + device.WorkingDirectory().string() + "' && '" +
                            testing_support::Qk7Binary() + "' " + args + " --device-root '" +
                            device.Root().string() + "' 2>/dev/null";
    return RunCommand(cmd, out);
  }
  std::string Ini() { return device.ReadFile(device.HostPath("Quilmar K7/quilmar_k7.ini")); }
  TempDevice device;
};

TEST_F(Qk7, HomePrintsTheResolvedDirectoryAndSettingsFile) {
  std::string out;
  ASSERT_EQ(Run("home", &out), 0);
  EXPECT_EQ(out, "/Quilmar K7/\n/Quilmar K7/quilmar_k7.ini\n");
  // An empty settings file in the working directory is enough to make the tool use the working
  // directory as its home.
  device.WriteFile(device.WorkingDirectory() / "quilmar_k7.ini", "");
  ASSERT_EQ(Run("home", &out), 0);
  EXPECT_EQ(out, "./\n./quilmar_k7.ini\n");
}

TEST_F(Qk7, SettingsSetGetAndListAcrossRuns) {
  std::string out;
  EXPECT_EQ(Run("settings get cfgSkin", &out), 1);
  EXPECT_EQ(out, "");
  ASSERT_EQ(Run("settings set cfgSkin 'éjszaka \"két\" \\ út'"), 0);
  ASSERT_EQ(Run("settings get CFGSKIN", &out), 0);
  EXPECT_EQ(out, "éjszaka \"két\" \\ út\n");
  // The key is stored lowercased, and the value's quotes and backslash are escaped inside a quoted
  // line ending in CR LF.
  EXPECT_NE(Ini().find("\"cfgskin\"=\"\xE9jszaka \\\"k\xE9t\\\" \\\\ \xFAt\"\r\n"), std::string::npos);

  ASSERT_EQ(Run("settings set-number cfgNavMode -3"), 0);
  ASSERT_EQ(Run("settings get-number cfgnavmode", &out), 0);
  EXPECT_EQ(out, "-3\n");
  ASSERT_EQ(Run("settings set-number cfgRegOnly 9 --registry-only"), 0);
  ASSERT_EQ(Run("settings get-number cfgRegOnly --registry-only", &out), 0);
  EXPECT_EQ(out, "9\n");
  EXPECT_EQ(Ini().find("cfgregonly"), std::string::npos);

  ASSERT_EQ(Run("settings list", &out), 0);
  // The first run found no settings file; the second one found it and recorded "homedir".
  EXPECT_EQ(out, "cfgskin=éjszaka \"két\" \\ út\nhomedir=/Quilmar K7/\ncfgnavmode=-3\n");
}

TEST_F(Qk7, ASettingsFileEditedBetweenRunsReachesTheRegistry) {
  ASSERT_EQ(Run("settings set CommPort COM1:"), 0);
  std::string ini = Ini();
  // The appended line repeats the key commport, so its later value must win, and cfgNote's escaped
  // newline must come back as a real line break.
  ini += "\"commport\"=\"/dev/ttyUSB0\"\r\n\"cfgNote\"=\"line\\nbreak\"\r\n";
  device.WriteFile(device.HostPath("Quilmar K7/quilmar_k7.ini"), ini);
  std::string out;
  ASSERT_EQ(Run("settings get CommPort --registry-only", &out), 0);
  EXPECT_EQ(out, "/dev/ttyUSB0\n");
  ASSERT_EQ(Run("settings get cfgnote --registry-only", &out), 0);
  EXPECT_EQ(out, "line\nbreak\n");
}

TEST_F(Qk7, BadArgumentsGiveUsageAndStatusTwo) {
  for (char const * args : {"", "frobnicate", "settings", "settings get", "settings set k",
                                 "settings set-number k abc", "settings get k --bogus",
                                 "home extra", "settings list --registry-only"})
    EXPECT_EQ(Run(args), 2) << args;
  // A --device-root with no value, passed without Run's own one, must also give status 2.
  EXPECT_EQ(testing_support::RunCommand("'" + testing_support::Qk7Binary() +
                                        "' home --device-root 2>/dev/null"),
            2);
}

}  // namespace
