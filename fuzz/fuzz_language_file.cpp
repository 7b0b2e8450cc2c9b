// Language files on untrusted bytes: the input is the only ".lang" file of the home directory;
// its languages are registered and each is loaded, then blocks are selected and keys looked up.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/language_database.hpp"
#include "fuzz/fuzz_device.hpp"
#include "platform/device_fs.hpp"

namespace {
std::string g_root;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_root = MakeFuzzDevice("lang");
  platform::Device().CreateDirectories("/home/LANG");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size) {
  {
    std::ofstream out(g_root + "/home/LANG/x.lang", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const *>(data), static_cast<std::streamsize>(size));
  }
  core::LanguageDatabase db;
  db.SetHome("/home/");
  db.RegisterLanguages();
  std::string text(reinterpret_cast<char const *>(data), size);
  for (auto const & language : db.Languages()) {
    db.SelectLanguage(language.code);
    for (char const * block : {"general", "TRACKMANAGER", "B", ""}) {
      db.SelectBlock(block);
      (void)db.Lookup("Hiba:");
      (void)db.Lookup("k");
    }
  }
  // Texts of the file's own keys: take quoted pieces of the input as block and key.
  db.Load("x.lang", size >= 2 ? text.substr(0, 2) : "HU");
  std::size_t const q = text.find('"');
  if (q != std::string::npos) {
    std::size_t const e = text.find('"', q + 1);
    std::string const key = text.substr(q + 1, e == std::string::npos ? 8 : e - q - 1);
    db.SelectBlock(key);
    (void)db.Lookup(key);
  }
  return 0;
}
