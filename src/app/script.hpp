#pragma once
// Scripts of input events (--script FILE): one event per line, fed through the same handlers as
// real input. Used by the end-to-end tests and for demos.

#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class ScriptOp { PenDown, PenMove, PenUp, DoubleTap, Key, Command, Wait, Screenshot, Dialog, Select, Quit };

struct ScriptEvent {
  ScriptOp op = ScriptOp::Quit;
  int a = 0, b = 0;  // coordinates, command, milliseconds, list position
  std::string text;  // key name, path, dialog answer, setting name
  int line = 0;
};

// Parses a script; blank lines and lines starting with "#" are skipped. False with `error`
// naming the line when a line is not an event.
bool ParseScript(std::string_view text, std::vector<ScriptEvent> & events, std::string & error);

}  // namespace app
