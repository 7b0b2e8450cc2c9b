// The language files shipped in data/LANG: they load, every block the code selects exists in
// each of them, and English has a text for every key the code looks up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/language_database.hpp"
#include "platform/codepage.hpp"
#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;

struct KeyUse {
  std::string block;  // the block selected before it in the same file; empty when none
  std::string key;    // the system's 8-bit text
  std::string where;
};

// The bytes of a C++ string literal body: \xNN, \ooo, \n, \r, \t, \", \\ escapes.
std::string Unescape(std::string const & body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    char const c = body[++i];
    if (c == 'x') {
      std::size_t digits = 0;
      int value = 0;
      while (i + 1 < body.size() && digits < 2 && std::isxdigit(static_cast<unsigned char>(body[i + 1]))) {
        value = value * 16 + std::stoi(std::string(1, body[++i]), nullptr, 16);
        ++digits;
      }
      out += static_cast<char>(value);
    } else if (c >= '0' && c <= '7') {  // octal, up to three digits
      int value = c - '0';
      for (int digits = 1; digits < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++digits)
        value = value * 8 + (body[++i] - '0');
      out += static_cast<char>(value);
    } else {
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

// Literal blocks and keys of one source text, in order.
void CollectUses(std::string const & text, std::string const & where, std::vector<KeyUse> & keys,
                 std::set<std::string> & blocks) {
  // A key may be written as adjacent literals ("Poz\xED" "ci\xF3": a hex escape ends there).
  static std::regex const call(R"re(\b(Lookup|LangKey|SelectBlock)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  static std::regex const literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::string block;
  for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
    std::string const literals = (*it)[2];
    std::string value;
    for (std::sregex_iterator l(literals.begin(), literals.end(), literal); l != end; ++l)
      value += Unescape((*l)[1]);
    if ((*it)[1] == "SelectBlock") {
      block = value;
      blocks.insert(value);
    } else {
      keys.push_back({block, value, where});
    }
  }
}

std::string ReadText(fs::path const & path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LanguageFiles, KeyCollectorFindsLiteralsAndTheirBlocks) {
  std::string const source = R"(
    db.Lookup("outside");
    db.SelectBlock("TRACKMANAGER");
    Warning(db.Lookup("filehiba"), db.Lookup( "Nyomvonal:"));
    static constexpr std::string_view kNames[] = {core::LangKey("H\xE9tk\xF6znapi"), LangKey("a\"b")};
    LangKey("Folyamatk\363d");
    auto const title = LangKey("Poz\xED" "ci\xF3");
    db.SelectBlock("WEATHER"); db.Lookup("weather:toomany");
    db.Lookup(variable);
  )";
  std::vector<KeyUse> keys;
  std::set<std::string> blocks;
  CollectUses(source, "fixture", keys, blocks);
  std::vector<std::string> got;
  for (KeyUse const & k : keys) got.push_back(k.block + "|" + k.key);
  EXPECT_EQ(got, (std::vector<std::string>{"|outside", "TRACKMANAGER|filehiba",
                                           "TRACKMANAGER|Nyomvonal:",
                                           "TRACKMANAGER|H\xE9tk\xF6znapi", "TRACKMANAGER|a\"b",
                                           "TRACKMANAGER|Folyamatk\xF3" "d",
                                           "TRACKMANAGER|Poz\xED" "ci\xF3",
                                           "WEATHER|weather:toomany"}));
  EXPECT_EQ(blocks, (std::set<std::string>{"TRACKMANAGER", "WEATHER"}));
}

class ShippedLanguages : public testing::Test {
protected:
  void SetUp() override {
    for (char const * name : {"hu.lang", "en.lang"}) {
      std::string const text = ReadText(fs::path(QK7_SOURCE_DIR) / "data/LANG" / name);
      ASSERT_FALSE(text.empty()) << name;
      device.WriteFile(device.HostPath(std::string("Quilmar K7/LANG/") + name),
                       platform::FromUtf8(text));
      // Block names straight from the source.
      std::set<std::string> & blocks = fileBlocks[name];
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("name=")) blocks.insert(line.substr(5, line.find_first_of("\r") - 5));
    }
    db.Create();
  }
  // The blocks in which `key` has a text in the loaded language.
  std::vector<std::string> BlocksWithText(std::string const & key, std::set<std::string> const & blocks) {
    std::vector<std::string> found;
    for (std::string const & b : blocks)
      if (db.SelectBlock(b) && db.Find(key)) found.push_back(b);
    return found;
  }

  testing_support::TempDevice device;
  core::LanguageDatabase db;
  std::map<std::string, std::set<std::string>> fileBlocks;
};

TEST_F(ShippedLanguages, BothLoadAndShareTheirBlocks) {
  ASSERT_EQ(db.Languages().size(), 2u);
  EXPECT_EQ(fileBlocks["hu.lang"], fileBlocks["en.lang"]);
  EXPECT_GE(fileBlocks["en.lang"].size(), 10u);
  ASSERT_TRUE(db.SelectLanguage("HU"));
  EXPECT_EQ(db.LoadedName(), "Magyar");
  ASSERT_TRUE(db.SelectBlock("TRACKMANAGER"));
  EXPECT_EQ(db.Lookup("filehiba"), "A nyomvonal f\xE1jl nem olvashat\xF3.");
  ASSERT_TRUE(db.SelectBlock("POISYSTEM"));
  EXPECT_NE(db.Lookup("db_adjonnevet"), "db_adjonnevet");
  ASSERT_TRUE(db.SelectLanguage("EN"));
  ASSERT_TRUE(db.SelectBlock("TRACKMANAGER"));
  EXPECT_EQ(db.Lookup("Automatikus ment\xE9s"), "Autosave");
  EXPECT_EQ(db.Lookup("nincshely"), "At most 10 tracks can be shown at once.\rHide one first.");
}

// Hungarian keys ("Hiba:", "Automatikus mentés") are their own Hungarian text; identifier keys
// (lower case, no blank: "filehiba", "weather:toomany") are not, so Hungarian needs a text for
// each identifier key that English has, in the same blocks.
TEST_F(ShippedLanguages, HungarianTranslatesEveryIdentifierKeyOfEnglish) {
  std::string const en = platform::FromUtf8(ReadText(fs::path(QK7_SOURCE_DIR) / "data/LANG/en.lang"));
  static std::regex const line(R"re(^EN="([a-z][^" ]*)")re", std::regex::multiline);
  std::size_t identifiers = 0;
  for (std::sregex_iterator it(en.begin(), en.end(), line), end; it != end; ++it) {
    std::string const key = (*it)[1];
    ++identifiers;
    ASSERT_TRUE(db.SelectLanguage("HU"));
    std::vector<std::string> const hu = BlocksWithText(key, fileBlocks["hu.lang"]);
    ASSERT_TRUE(db.SelectLanguage("EN"));
    EXPECT_EQ(hu, BlocksWithText(key, fileBlocks["en.lang"])) << key;
  }
  EXPECT_GE(identifiers, 10u);
}

TEST_F(ShippedLanguages, EnglishHasEveryKeyTheCodeLooksUp) {
  std::vector<KeyUse> keys;
  std::set<std::string> blocks;
  for (char const * dir : {"src", "tools", "app"}) {
    fs::path const root = fs::path(QK7_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (auto const & entry : fs::recursive_directory_iterator(root)) {
      auto const ext = entry.path().extension();
      if (ext == ".cpp" || ext == ".hpp")
        CollectUses(ReadText(entry.path()), entry.path().string(), keys, blocks);
    }
  }
  for (std::string const & block : blocks) {
    EXPECT_TRUE(fileBlocks["en.lang"].contains(block)) << "en.lang lacks block " << block;
    EXPECT_TRUE(fileBlocks["hu.lang"].contains(block)) << "hu.lang lacks block " << block;
  }
  ASSERT_TRUE(db.SelectLanguage("EN"));
  for (KeyUse const & use : keys) {
    std::set<std::string> const candidates =
        use.block.empty() ? fileBlocks["en.lang"] : std::set<std::string>{use.block};
    EXPECT_FALSE(BlocksWithText(use.key, candidates).empty())
        << "en.lang lacks \"" << platform::ToUtf8(use.key) << "\""
        << (use.block.empty() ? "" : " in block " + use.block) << " (" << use.where << ")";
  }
}

}  // namespace
