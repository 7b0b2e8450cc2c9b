#pragma once
// CMainFrame: the top-level window with its menu bar, the view inside it, the message loop with
// the 125 ms timer, dialogs and message boxes, and the input script.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_view.hpp"
#include "app/script.hpp"
#include "platform/message_box.hpp"
#include "platform/window.hpp"

namespace app {

struct FrameOptions {
  int width = 480;
  int height = 640;
  bool fullScreen = false;
  std::vector<ScriptEvent> script;
  bool timing = false;  // report start-up and paint times on stderr
  std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
};

class CMainFrame final : public ViewHost {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Opens the window and creates the view; false with `error` when either fails.
  bool Create(FrameOptions options, std::string & error);
  // The message loop; returns the exit code.
  int Run();

  CMainView & View() { return m_view; }

  // ViewHost
  void Invalidate() override { m_invalid = true; }
  void StopTimer() override { m_timerRunning = false; }
  void StartTimer() override;
  void ShowContextMenu(std::vector<MenuItem> items, int x, int y) override;
  void RunSettingsPage(SettingsPage & page) override;
  bool RunPositionDialog(PositionDialog & dialog) override;
  void RunGpsSetupPage(gps::GpsSetupPage & page) override;
  void ShowAbout() override;
  void Exit() override { m_running = false; }

  // A modal dialog: `body` draws it each frame and returns false once it has closed; the
  // script's "dialog" answer is offered to it.
  void RunModal(std::function<bool(std::optional<std::string> & answer)> const & body);
  int MessageBox(platform::MessageBoxRecord const & box);

 private:
  class Boxes;
  void Dispatch(platform::InputEvent const & e);
  void SetActive(bool fullScreen);
  bool StepScript(bool modal);
  void Frame(std::function<void()> const & dialogs, bool menuEnabled);
  void DrawMenuBar(bool enabled);
  void DrawContextMenu();
  int Top() const;
  void Tick();
  void WriteScreenshot(platform::Window::Capture const & capture);

  platform::Window m_window;
  CMainView m_view;
  bool m_fullScreen = false;
  FrameOptions m_options;
  bool m_running = true;
  bool m_invalid = true;
  bool m_timerRunning = false;
  std::uint32_t m_nextTick = 0;
  std::deque<int> m_posted;  // commands posted to the view
  std::size_t m_scriptAt = 0;
  std::uint32_t m_waitUntil = 0;
  std::optional<std::string> m_dialogAnswer;
  std::vector<std::pair<std::string, int>> m_selects;  // script selections for the open page
  std::string m_screenshotPath;
  std::vector<MenuItem> m_contextItems;
  int m_contextX = 0, m_contextY = 0;
  bool m_contextOpen = false, m_contextJustOpened = false;
  std::unique_ptr<Boxes> m_boxes;
  bool m_firstFrameReported = false;
  std::vector<double> m_dragPaintMs, m_dragFrameMs;
  int m_exitCode = 0;
  std::thread::id m_uiThread = std::this_thread::get_id();
};

}  // namespace app
