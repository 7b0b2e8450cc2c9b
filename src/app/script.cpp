/*
 * Turns a script text into a list of input events, one per line. Each line is trimmed, split into
 * words on blanks and tabs, and matched on its first word, which names the operation and decides
 * how many arguments follow and how they are checked. Parsing stops at the first line that is not
 * a valid event and reports it with its line number.
 */
#include "app/script.hpp"

#include <charconv>

#include "core/text.hpp"

namespace app {
namespace {

bool Number(std::string_view s, int & out) {
  auto const r = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole word must be an integer, so "12a" is refused.
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    // Only spaces and tabs separate words, so runs of blanks give no empty words.
    std::size_t const start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line = line.substr(start);
    std::size_t const end = line.find_first_of(" \t");
    words.push_back(line.substr(0, end));
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
  }
  return words;
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptEvent> & events, std::string & error) {
  events.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    std::size_t const end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A last line without a newline is still read.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Skipped lines are counted as well, so the reported number is the line's position in the
    // file.
    ++lineNumber;
    std::string_view const line = core::TrimLine(raw);
    if (line.empty() || line.front() == '#') continue;
    auto const w = Words(line);
    ScriptEvent e;
    e.line = lineNumber;
    std::string_view const op = w[0];
    bool ok = false;
    auto point = [&](ScriptOp o) {
      e.op = o;
      // A pointer event needs exactly two integers, such as "pen-down 120 340", which gives a =
      // 120 and b = 340.
      return w.size() == 3 && Number(w[1], e.a) && Number(w[2], e.b);
    };
    if (op == "pen-down") ok = point(ScriptOp::PenDown);
    else if (op == "pen-move") ok = point(ScriptOp::PenMove);
    else if (op == "pen-up") ok = point(ScriptOp::PenUp);
    else if (op == "double-tap") ok = point(ScriptOp::DoubleTap);
    else if (op == "key") {
      e.op = ScriptOp::Key;
      ok = w.size() == 2;
      if (ok) e.text = w[1];
    } else if (op == "command") {
      e.op = ScriptOp::Command;
      ok = w.size() == 2 && Number(w[1], e.a);
    } else if (op == "wait") {
      e.op = ScriptOp::Wait;
      // A wait is between 0 and 600000 milliseconds.
      ok = w.size() == 2 && Number(w[1], e.a) && e.a >= 0 && e.a <= 600000;
    } else if (op == "screenshot") {
      e.op = ScriptOp::Screenshot;
      // The path is the rest of the line, so it may hold blanks.
      std::string_view const rest = core::TrimLine(line.substr(op.size()));
      ok = !rest.empty();
      e.text = rest;
    } else if (op == "dialog") {
      e.op = ScriptOp::Dialog;
      ok = w.size() == 2 && (w[1] == "ok" || w[1] == "cancel" || w[1] == "yes" || w[1] == "no");
      if (ok) e.text = w[1];
    } else if (op == "select") {
      e.op = ScriptOp::Select;
      // For "select cfgNavMode 2" the text is "cfgNavMode" and a is 2.
      ok = w.size() == 3 && Number(w[2], e.a);
      if (ok) e.text = w[1];
    } else if (op == "quit") {
      e.op = ScriptOp::Quit;
      ok = w.size() == 1;
    }
    // An unknown first word never sets ok, so it is reported like a bad argument.
    if (!ok) {
      error = "script line " + std::to_string(lineNumber) + ": " + std::string(line);
      // Events parsed before the bad line stay in `events`.
      return false;
    }
    events.push_back(std::move(e));
  }
  return true;
}

}  // namespace app
