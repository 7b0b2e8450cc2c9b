#pragma once
// Sub-commands of qk7. Each lives in its own cmd_*.cpp file and registers itself with
// QK7_COMMAND, so adding one touches no other file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qk7 {

// Arguments after the sub-command's name, with the global options taken out.
class Args {
public:
  explicit Args(std::vector<std::string> args) : m_args(std::move(args)) {}
  std::vector<std::string> const & Positional() const { return m_args; }
  // Removes "--name" and reports whether it was there.
  bool TakeFlag(std::string_view name);
  // Removes "--name VALUE" (or "--name=VALUE"); false when absent; `missing` set when the value
  // is missing.
  bool TakeOption(std::string_view name, std::string & value, bool & missing);
  // True when only positional arguments are left (no unknown "--option").
  bool OnlyPositional() const;

private:
  std::vector<std::string> m_args;
};

// Exit statuses of every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  std::string name;
  std::string usage;  // one line per form, without "qk7 "
  std::function<int(Args &)> run;
  // False for commands that need no home directory or settings (help, pure file tools).
  bool usesSettings = true;
};

bool RegisterCommand(Command command);
std::vector<Command> const & Commands();
// Prints "usage: ..." for the command to standard error and returns kExitUsage.
int UsageError(std::string_view command, std::string_view message = {});

}  // namespace qk7

#define QK7_CONCAT_INNER(a, b) a##b
#define QK7_CONCAT(a, b) QK7_CONCAT_INNER(a, b)
#define QK7_COMMAND(...) \
  static bool const QK7_CONCAT(kRegistered, __LINE__) = ::qk7::RegisterCommand(::qk7::Command{__VA_ARGS__})
