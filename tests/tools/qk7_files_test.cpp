// qk7 afl, qk7 cat, qk7 lang: archives written by our tools read back as the navigator reads
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::TempDevice;

// Makes n test bytes. With text set, they are lowercase letters from a fixed pattern: i = 0 gives
// 'a' and i = 1 gives 'h'. Otherwise they are the low bytes of a Mersenne Twister seeded with
// seed. Either way, calls with the same arguments give the same bytes.
std::string Bytes(std::size_t n, unsigned seed, bool text) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = text ? static_cast<char>('a' + (i * 7 + i / 101) % 26) : static_cast<char>(rng());
  return s;
}

class Qk7Files : public testing::Test {
protected:
  // withStderr merges standard error into the captured output, for tests that check an error
  // message.
  int Run(std::string const & args, std::string * out = nullptr, bool withStderr = false) {
    std::string const cmd = "cd '" + device.WorkingDirectory().string() + "' && '" +
                            testing_support::Qk7Binary() + "' " + args + " --device-root '" +
                            device.Root().string() + "'" + (withStderr ? " 2>&1" : " 2>/dev/null");
    return RunCommand(cmd, out);
  }
  std::string Quoted(fs::path const & p) { return "'" + p.string() + "'"; }
  TempDevice device;
};

TEST_F(Qk7Files, PackedArchivesListAndCatBackByteForByte) {
  struct Member {
    std::string file;    // name on the Linux side (UTF-8)
    std::string data;
  };
  // The sizes sit around the 32768-byte block: empty, exactly one block, one byte over, thirty
  // full blocks, and a larger binary member with a non-ASCII name.
  std::vector<Member> const members = {
      {"A.txt", "hello\n"},
      {"empty.bin", ""},
      {"exact.bin", Bytes(32768, 1, false)},
      {"plus.bin", Bytes(32769, 2, true)},
      {"full.bin", Bytes(30 * 32768, 3, true)},
      {"T\xC3\xA9rk\xC3\xA9p.dat", Bytes(70000, 4, false)},
  };
  fs::path const src = device.WorkingDirectory() / "VSDB";
  for (Member const & m : members) device.WriteFile(src / m.file, m.data);
  fs::create_directories(src / "subdir");  // directories are not packed
  fs::path const archive = device.HostPath("Quilmar K7/VSDB.afl");
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(Run("afl pack " + Quoted(src) + " -o " + Quoted(archive)), 0);

  std::string out;
  // The listing must show the names in lower case and the non-ASCII name in plain letters, each
  // followed by its size in bytes.
  ASSERT_EQ(Run("afl list " + Quoted(archive), &out), 0);
  // Packed in the byte order of the Linux names ("T" before "e").
  EXPECT_EQ(out, "a.txt 6\nterkep.dat 70000\nempty.bin 0\nexact.bin 32768\nfull.bin 983040\n"
                 "plus.bin 32769\n");

  for (Member const & m : members) {
    // Each member is read through its device path, and the output must match the source bytes
    // exactly, including the empty member.
    ASSERT_EQ(Run("cat '/Quilmar K7/VSDB/" + m.file + "'", &out), 0) << m.file;
    EXPECT_TRUE(out == m.data) << m.file;
  }
  // Not in the archive and no plain file.
  EXPECT_EQ(Run("cat '/Quilmar K7/VSDB/missing.bin'", &out), 1);
  EXPECT_EQ(out, "");
}

TEST_F(Qk7Files, PackRefusesAMemberLargerThanThirtyBlocks) {
  fs::path const src = device.WorkingDirectory() / "big";
  device.WriteFile(src / "ok.bin", "x");
  // 30 × 32768 + 1 = 983041 bytes, one byte over thirty blocks. The error message must name the
  // file and give that size.
  device.WriteFile(src / "huge.bin", std::string(30 * 32768 + 1, 'h'));
  fs::path const archive = device.WorkingDirectory() / "big.afl";
  std::string out;
  EXPECT_EQ(Run("afl pack " + Quoted(src) + " -o " + Quoted(archive), &out, true), 1);
  EXPECT_NE(out.find("huge.bin: 983041 bytes is larger than a member may be"), std::string::npos)
      << out;
  // A refused pack must leave no archive file behind.
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(Qk7Files, CatFailsOnADamagedBlockAfterTheGoodOnes) {
  fs::path const src = device.WorkingDirectory() / "res";
  // 40000 bytes fill one 32768-byte block and 7232 bytes of a second.
  std::string const data = Bytes(40000, 5, true);
  device.WriteFile(src / "f.bin", data);
  fs::path const archive = device.HostPath("Quilmar K7/res.afl");
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(Run("afl pack " + Quoted(src) + " -o " + Quoted(archive)), 0);
  std::string bytes = device.ReadFile(archive);
  // The second block follows the first: find its magic after offset 32 + 12.
  std::string const magic("\x30\x75\xC4\x04", 4);
  std::size_t const second = bytes.find(magic, 32 + 12);
  ASSERT_NE(second, std::string::npos);
  bytes[second] = 'X';
  device.WriteFile(archive, bytes);
  std::string out;
  EXPECT_EQ(Run("cat '/Quilmar K7/res/f.bin'", &out), 1);
  // cat must write the intact first block before it reaches the damaged one, then exit with status
  // 1.
  EXPECT_EQ(out, data.substr(0, 32768));
  EXPECT_EQ(Run("afl list " + Quoted(device.WorkingDirectory() / "nothing.afl")), 1);
}

TEST_F(Qk7Files, LangListAndLookup) {
  // The language files are single-byte text, while keys given on the command line and the lookup
  // output are UTF-8.
  device.WriteFile(device.HostPath("Quilmar K7/LANG/hu.lang"),
                   "<LANGUAGES>\nlang=HU,Magyar\n</LANGUAGES>\n<BLOCK>\nname=TRACKMANAGER\n"
                   "HU=\"filehiba\" \"F\xE1jlhiba\"\n</BLOCK>\n");
  device.WriteFile(device.HostPath("Quilmar K7/LANG/en.lang"),
                   "<LANGUAGES>\nlang=EN,English\nlang=DE\n</LANGUAGES>\n<BLOCK>\n"
                   "name=TRACKMANAGER\nEN=\"filehiba\" \"File error\"\n"
                   "EN=\"Hib\xE1:\" \"Error:\"\n</BLOCK>\n");
  std::string out;
  ASSERT_EQ(Run("lang list", &out), 0);
  // Each declared language is listed with its name and its file. The name is left empty when the
  // lang line gives none. EN and DE from en.lang come before HU.
  EXPECT_EQ(out, "EN\tEnglish\ten.lang\nDE\t\ten.lang\nHU\tMagyar\thu.lang\n");

  struct Case {
    std::string args;
    std::string expected;
  };
  // A key missing from the block, a block missing from the file and an unknown language must each
  // print the key itself with status 0.
  std::vector<Case> const cases = {
      {"lang lookup TRACKMANAGER filehiba", "F\xC3\xA1jlhiba\n"},  // LANG missing: HU
      {"lang lookup TRACKMANAGER filehiba --lang EN", "File error\n"},
      {"lang lookup TRACKMANAGER 'Hib\xC3\xA1:' --lang EN", "Error:\n"},
      {"lang lookup TRACKMANAGER unknown --lang EN", "unknown\n"},
      {"lang lookup WEATHER filehiba --lang EN", "filehiba\n"},
      {"lang lookup TRACKMANAGER filehiba --lang XX", "filehiba\n"},
  };
  for (Case const & c : cases) {
    ASSERT_EQ(Run(c.args, &out), 0) << c.args;
    EXPECT_EQ(out, c.expected) << c.args;
  }
  // Setting LANG changes the default language that later lookups use.
  ASSERT_EQ(Run("settings set LANG EN"), 0);
  ASSERT_EQ(Run("lang lookup TRACKMANAGER filehiba", &out), 0);
  EXPECT_EQ(out, "File error\n");
}

TEST_F(Qk7Files, BadArgumentsGiveUsageAndStatusTwo) {
  // Missing operands, extra operands, unknown subcommands, an option without its value and an
  // option a subcommand does not take must all exit with status 2.
  for (char const * args :
       {"afl", "afl pack dir", "afl pack -o x.afl", "afl list", "afl list a b", "afl list a -o b",
        "afl frob x", "cat", "cat a b", "cat a --bogus", "lang", "lang list extra", "lang lookup X",
        "lang lookup X Y --lang", "lang list --lang EN"})
    EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace
