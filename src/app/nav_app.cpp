/*
 * Starts the navigator from its command-line arguments. CNavApp::Run reads the options into a
 * FrameOptions, including a parsed event script, then resolves the home directory, creates and
 * runs the main frame, and flushes the settings store once the frame is gone. A usage problem ends
 * it early with code 2, and a window that cannot open ends it with code 1. ParseSize turns a "WxH"
 * text into the two window dimensions.
 */
#include "app/nav_app.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "app/main_frame.hpp"
#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace app {

bool ParseSize(std::string const & text, int & width, int & height) {
  // The first 'x' splits the text, so "480x640" gives "480" and "640", while "480x640x2" leaves
  // "640x2" for the height, which fails.
  std::size_t const x = text.find('x');
  if (x == std::string::npos) return false;
  auto number = [](std::string_view s, int & out) {
    auto const r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole part must be digits (with an optional minus) that fill it completely, so "480px"
    // or an empty side such as "x640" is refused, as is a value outside 120..4096.
    return r.ec == std::errc{} && r.ptr == s.data() + s.size() && out >= 120 && out <= 4096;
  };
  std::string_view const all(text);
  // The width is parsed first, so a valid width may already be written when the height fails.
  return number(all.substr(0, x), width) && number(all.substr(x + 1), height);
}

namespace {
int Usage(std::string const & why) {
  std::cerr << "quilmar-k7: " << why << "\n"
            << "usage: quilmar-k7 [--device-root DIR] [--size WxH] [--fullscreen] [--script FILE] [--timing]\n";
  // Exit code 2 marks a command-line or script problem, set apart from 1 for a window that cannot
  // open.
  return 2;
}
}  // namespace

int CNavApp::Run(std::vector<std::string> const & arguments) {
  auto const start = std::chrono::steady_clock::now();
  FrameOptions options;
  options.processStart = start;
  std::string scriptPath;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string const & a = arguments[i];
    // An option that needs a value but comes last has no value, so it falls through to the
    // unknown-option branch.
    bool const hasValue = i + 1 < arguments.size();
    if (a == "--device-root" && hasValue) {
      // The `++i` uses up the value, so the loop goes on with the option after it.
      platform::SetDeviceRoot(arguments[++i]);
    } else if (a == "--size" && hasValue) {
      // On failure `i` already points at the bad value, so the message quotes the text that was
      // given.
      if (!ParseSize(arguments[++i], options.width, options.height)) return Usage("bad --size " + arguments[i]);
    } else if (a == "--fullscreen") {
      options.fullScreen = true;
    } else if (a == "--script" && hasValue) {
      scriptPath = arguments[++i];
    } else if (a == "--timing") {
      options.timing = true;
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (!scriptPath.empty()) {
    std::ifstream in(scriptPath, std::ios::binary);
    // The whole file is read as raw bytes; an empty file gives empty text, which parses into no
    // events.
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // A file that could not be opened leaves the stream failed but not at its end, and this gives
    // the usage error.
    if (!in.good() && !in.eof()) return Usage("cannot read " + scriptPath);
    if (!ParseScript(text, options.script, error)) return Usage(error);
  }

  // The home directory is resolved before the frame exists, so anything the frame sets up during
  // Create can rely on it.
  core::ResolveHomeDirectory();
  {
    auto frame = std::make_unique<CMainFrame>();
    std::string error;
    if (!frame->Create(options, error)) {
      std::cerr << "quilmar-k7: cannot open the window: " << error << "\n";
      return 1;
    }
    // Run blocks until the frame's message loop ends.
    frame->Run();
  }  // the view's members are destroyed here, each saving its own files
  // The inner block has ended before this point, so the frame and its members are destroyed before
  // the settings store is flushed.
  core::SettingsStore().Flush();
  return 0;
}

}  // namespace app
