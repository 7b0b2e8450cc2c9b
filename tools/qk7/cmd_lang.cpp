// qk7 lang list, qk7 lang lookup: the language files as the navigator sees them.
#include <iostream>

#include "core/language_database.hpp"
#include "core/settings_store.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

std::string Utf8(std::string_view text) { return platform::ToUtf8(text); }

int RunLang(Args & args) {
  std::string code;
  bool missing = false;
  bool const hasCode = args.TakeOption("--lang", code, missing);
  if (missing || !args.OnlyPositional()) return UsageError("lang");
  auto const & p = args.Positional();
  core::LanguageDatabase db;
  db.ReadHomeSetting();
  db.RegisterLanguages();
  // "list" takes no --lang; with one, the call falls through to the usage error at the end.
  if (p.size() == 1 && p[0] == "list" && !hasCode) {
    for (auto const & language : db.Languages())
      std::cout << Utf8(language.code) << "\t" << Utf8(language.displayName) << "\t"
                << Utf8(language.fileName) << "\n";
    return kExitOk;
  }
  if (p.size() == 3 && p[0] == "lookup") {
    // Without --lang, the stored LANG setting picks the language, and "HU" is used when that
    // setting is absent.
    if (!hasCode) code = core::SettingsStore().GetText("LANG").value_or("HU");
    if (!db.SelectLanguage(platform::FromUtf8(code)))
      std::cerr << "qk7 lang: no loadable language file provides " << code << "\n";
    else if (!db.SelectBlock(platform::FromUtf8(p[1])))
      std::cerr << "qk7 lang: the language file has no block " << p[1] << "\n";
    // This line runs even when either selection above has failed, so a lookup is still printed and
    // the command exits with kExitOk; only the message on stderr shows the failure.
    std::cout << Utf8(db.Lookup(platform::FromUtf8(p[2]))) << "\n";
    return kExitOk;
  }
  return UsageError("lang");
}

QK7_COMMAND("lang", "lang list\nlang lookup BLOCK KEY [--lang CODE]", RunLang);

}  // namespace
}  // namespace qk7
