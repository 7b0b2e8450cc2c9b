/*
 * Runs the application window: the frame owns the platform window and the map view, and its Run
 * loop polls input, passes pen and key events to the view with the menu-bar offset removed, and
 * delivers queued command ids to the view's OnCommand. In the same pass it steps an optional
 * script, hands GPS data to the view, fires the 125 ms view timer and repaints only when something
 * marked the frame invalid. Message boxes and the settings, position and GPS pages run inside
 * RunModal, a nested loop that keeps drawing and lets the script answer through m_dialogAnswer.
 * Script screenshots are captured while presenting and written as PNG through a temporary file.
 */
#include "app/main_frame.hpp"

#include <imgui.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/commands.hpp"
#include "app/position_dialog.hpp"
#include "app/settings_page.hpp"
#include "platform/clock.hpp"
#include "platform/codepage.hpp"

namespace app {
namespace {

std::string Utf8(std::string_view text) { return platform::ToUtf8(text); }

// The interface texts of the menu bar from the block "MENU" (8-bit), shown as UTF-8.
std::string MenuText(core::LanguageDatabase & language, std::string_view utf8) {
  // The menu tables are UTF-8 but the database keys are 8-bit, so the key is converted before
  // Lookup and the result converted back; with no database loaded the table text is shown
  // unchanged.
  std::string const key = platform::FromUtf8(utf8);
  if (!language.IsLoaded()) return std::string(utf8);
  return Utf8(language.Lookup(key));
}

ImVec2 Centre() {
  ImGuiIO const & io = ImGui::GetIO();
  // Used with a pivot of (0.5, 0.5), so a dialog's middle sits at the middle of the display.
  return {io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f};
}

void BeginDialog(char const * id, std::string const & title) {
  ImGui::SetNextWindowPos(Centre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Dialogs may grow to the display size less 8 pixels in each direction.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(ImGui::GetIO().DisplaySize.x - 8, ImGui::GetIO().DisplaySize.y - 8));
  // "###" makes ImGui identify the window by id alone, so a translated or changed title keeps the
  // same window. Callers must end it with ImGui::End.
  std::string const label = title + "###" + id;
  ImGui::Begin(label.c_str(), nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings);
}

}  // namespace

// Message boxes of the system become modal dialogs of the window.
class CMainFrame::Boxes final : public platform::MessageBoxService {
 public:
  // m_frame is declared before m_scope, so the frame reference is set before this object is
  // registered as the service; the registration lasts as long as the Boxes object.
  explicit Boxes(CMainFrame & frame) : m_frame(frame), m_scope(*this) {}
  int Show(platform::MessageBoxRecord const & box) override {
    // The window belongs to the interface thread; a box raised on another thread (the GPS
    // reader's) is written out and takes its default answer, as before the window existed.
    if (std::this_thread::get_id() != m_frame.m_uiThread) {
      std::cerr << platform::ToUtf8(box.caption) << " " << platform::ToUtf8(box.text) << "\n";
      return platform::DefaultAnswer(box.style);
    }
    // Runs a nested modal loop on the interface thread and returns the id of the button chosen.
    return m_frame.MessageBox(box);
  }

 private:
  CMainFrame & m_frame;
  platform::ScopedMessageBoxService m_scope;
};

CMainFrame::CMainFrame() : m_view(this) {}

CMainFrame::~CMainFrame() = default;

// The menu bar's height in windowed mode and 0 in full screen; Dispatch subtracts it from window
// y, StepScript adds it to script y, and Present draws the view below it.
int CMainFrame::Top() const { return m_fullScreen ? 0 : m_window.MenuHeight(); }

bool CMainFrame::Create(FrameOptions options, std::string & error) {
  m_options = std::move(options);
  m_fullScreen = m_options.fullScreen;
  // The window must exist before MenuHeight can be read and before the boxes have a window to show
  // in.
  if (!m_window.Create("Quilmar K7", m_options.width, m_options.height, m_fullScreen, error)) return false;
  m_boxes = std::make_unique<Boxes>(*this);
  // The view's height is the screen height less the menu bar.
  int const height = m_fullScreen ? m_options.height : m_options.height - m_window.MenuHeight();
  m_window.ResizeClient(m_options.width, height);
  if (!m_view.Create(m_options.width, height)) {
    error = "the view cannot be created";
    return false;
  }
  // Queued so that the first Run pass gives the view its start-up command before anything is
  // painted.
  m_posted.push_back(cmd::kStartUp);
  return true;
}

void CMainFrame::StartTimer() {
  m_timerRunning = true;
  // The first tick falls one period after the start, not at once.
  m_nextTick = platform::TickCount() + kMainTimerPeriodMs;
}

void CMainFrame::Tick() {
  if (!m_timerRunning) return;
  std::uint32_t const now = platform::TickCount();
  // The signed difference keeps the comparison right when the 32-bit tick count wraps around.
  if (static_cast<std::int32_t>(now - m_nextTick) < 0) return;
  m_nextTick += kMainTimerPeriodMs;
  // Catch-up is capped: with next due at 1000 and now at 2000, next becomes 1125, which is still
  // 875 ms behind, more than four periods, so it resets to 2125. Each call fires at most one
  // OnTimer.
  if (static_cast<std::int32_t>(now - m_nextTick) > 4 * kMainTimerPeriodMs) m_nextTick = now + kMainTimerPeriodMs;
  m_view.OnTimer();
}

void CMainFrame::SetActive(bool fullScreen) {
  // Activation hides the menu bar and takes the whole screen; deactivation gives it back.
  m_fullScreen = fullScreen;
  m_window.SetFullScreen(fullScreen);
  // Back from full screen the window takes its own size again (the resize re-lays out the view).
  if (!fullScreen) m_window.ResizeClient(m_options.width, m_options.height - m_window.MenuHeight());
  m_view.Relayout();
  m_invalid = true;
}

void CMainFrame::Dispatch(platform::InputEvent const & e) {
  using platform::InputKind;
  // Window y becomes view y; Resize events reuse x and y as width and height.
  int const x = e.x, y = e.y - Top();
  switch (e.kind) {
    case InputKind::Quit: m_running = false; break;
    case InputKind::PenDown:
      // While the context menu is open, pen input goes only to ImGui's popup and not to the map.
      if (m_contextOpen) break;
      m_view.PenDown(x, y);
      break;
    case InputKind::PenMove:
      if (!m_contextOpen) m_view.PenMove(x, y);
      break;
    case InputKind::PenUp:
      if (!m_contextOpen) m_view.PenUp(x, y);
      break;
    case InputKind::DoubleTap:
      if (!m_contextOpen) m_view.DoubleTap(x, y);
      break;
    case InputKind::Key:
      if (e.key == platform::kFullScreenKey)
        SetActive(!m_fullScreen);
      else
        m_view.KeyDown(e.key);
      break;
    case InputKind::Resize:
      m_view.OnSize(0, e.x, e.y - Top());
      break;
    default: break;
  }
  // Every event, even one that was ignored, forces a repaint on the next pass.
  m_invalid = true;
}

// Pen and key steps run back to back in one call, while the other steps end the call so a frame or
// command can happen first. It returns true while the script is waiting or has more to do, and
// false at the end or on Quit. In modal mode, steps that need the view wait for the dialog, but
// waits, screenshots, dialog answers and selects still go ahead.
bool CMainFrame::StepScript(bool modal) {
  auto const & script = m_options.script;
  while (m_scriptAt < script.size()) {
    // A pending Wait holds every later step, in or out of a dialog.
    if (static_cast<std::int32_t>(platform::TickCount() - m_waitUntil) < 0) return true;
    ScriptEvent const & e = script[m_scriptAt];
    bool const needsView = e.op == ScriptOp::PenDown || e.op == ScriptOp::PenMove || e.op == ScriptOp::PenUp ||
                           e.op == ScriptOp::DoubleTap || e.op == ScriptOp::Key || e.op == ScriptOp::Command;
    if (modal && needsView) return true;  // waits until the dialog has closed
    if (!m_screenshotPath.empty()) return true;  // the picture of the previous step comes first
    ++m_scriptAt;
    platform::InputEvent input;
    input.x = e.a;
    // Script coordinates are view coordinates; adding Top here cancels the subtraction in
    // Dispatch.
    input.y = e.b + Top();
    switch (e.op) {
      case ScriptOp::PenDown: input.kind = platform::InputKind::PenDown; Dispatch(input); break;
      case ScriptOp::PenMove: input.kind = platform::InputKind::PenMove; Dispatch(input); break;
      case ScriptOp::PenUp: input.kind = platform::InputKind::PenUp; Dispatch(input); break;
      case ScriptOp::DoubleTap: input.kind = platform::InputKind::DoubleTap; Dispatch(input); break;
      case ScriptOp::Key:
        input.kind = platform::InputKind::Key;
        input.key = platform::KeyCodeFromName(e.text);
        // An unknown key name gives 0 and the step is dropped without effect.
        if (input.key != 0) Dispatch(input);
        break;
      case ScriptOp::Command:
        // The call returns so that Run delivers this command to the view before the next step.
        m_posted.push_back(e.a);
        return true;
      case ScriptOp::Wait: m_waitUntil = platform::TickCount() + static_cast<std::uint32_t>(e.a); return true;
      case ScriptOp::Screenshot:
        m_screenshotPath = e.text;
        m_invalid = true;
        return true;
      case ScriptOp::Dialog:
        // With a context menu open the step closes it and restarts the timer, instead of answering
        // a dialog.
        if (m_contextOpen) {
          m_contextOpen = false;
          StartTimer();
        } else {
          // Read by the next RunModal body, which clears it after use.
          m_dialogAnswer = e.text;
        }
        return true;
      // Stored as a setting name and position pair; RunSettingsPage applies and clears the queued
      // pairs.
      case ScriptOp::Select: m_selects.emplace_back(e.text, e.a); return true;
      case ScriptOp::Quit: m_running = false; return false;
    }
  }
  return false;
}

void CMainFrame::WriteScreenshot(platform::Window::Capture const & capture) {
  std::string const path = m_screenshotPath;
  // Cleared before anything can fail, so the script never stays blocked on a picture that was not
  // written.
  m_screenshotPath.clear();
  if (!capture.ok) {
    std::cerr << "quilmar-k7: no picture for " << path << "\n";
    return;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(capture.width);
  image.height = static_cast<png_uint_32>(capture.height);
  image.format = PNG_FORMAT_BGRA;
  // RGB888 read-back is 0x00RRGGBB: bytes B, G, R, X; the fourth byte is made opaque.
  std::vector<std::uint32_t> pixels = capture.pixels;
  // The read-back leaves the fourth byte at 0, which as BGRA would be fully transparent.
  for (auto & p : pixels) p |= 0xFF000000u;
  png_alloc_size_t size = 0;
  // The first call with a null buffer only reports the encoded size; the second one encodes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
    std::cerr << "quilmar-k7: cannot encode " << path << "\n";
    return;
  }
  std::vector<unsigned char> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return;
  // The picture is written beside the target and renamed, so the target path never holds a partly
  // written file; the inner block closes the stream before the rename.
  std::string const temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<char const *>(bytes.data()), static_cast<std::streamsize>(size));
    if (!out) {
      std::cerr << "quilmar-k7: cannot write " << path << "\n";
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::cerr << "quilmar-k7: cannot write " << path << "\n";
}

void CMainFrame::DrawMenuBar(bool enabled) {
  if (m_fullScreen) return;
  core::LanguageDatabase & language = m_view.Language();
  // The block is selected once per frame, so any later lookup in another block must select its own
  // block again.
  language.SelectBlock("MENU");
  if (!ImGui::BeginMainMenuBar()) return;
  for (MenuPopup const & popup : MenuBar()) {
    std::string const title = MenuText(language, popup.title);
    // During a modal loop Frame passes false, so the popups are shown greyed and cannot be opened.
    if (!ImGui::BeginMenu(title.c_str(), enabled)) continue;
    for (MenuEntry const & entry : popup.entries) {
      if (entry.id == 0) {
        ImGui::Separator();
        continue;
      }
      // The "##id" suffix keeps items with equal translated text apart in ImGui.
      std::string const text = MenuText(language, entry.text) + "##" + std::to_string(entry.id);
      if (ImGui::MenuItem(text.c_str(), nullptr, m_view.IsCommandChecked(entry.id), m_view.IsCommandEnabled(entry.id)))
        m_posted.push_back(entry.id);
    }
    ImGui::EndMenu();
  }
  ImGui::EndMainMenuBar();
}

void CMainFrame::ShowContextMenu(std::vector<MenuItem> items, int x, int y) {
  m_contextItems = std::move(items);
  m_contextX = x;
  m_contextY = y;
  m_contextOpen = true;
  // ImGui::OpenPopup must run inside a frame, so opening is left to the next DrawContextMenu.
  m_contextJustOpened = true;
  m_invalid = true;
}

void CMainFrame::DrawContextMenu() {
  if (!m_contextOpen) return;
  bool const night = m_view.NightPalette() != 0;
  static constexpr std::uint32_t kNightText[] = {0, 0xFF7D39, 0x7BFB39, 0x31B5FF, 0xFFFB18, 0xFF3CFF};
  // Turns 0xRRGGBB into an opaque colour, so 0xFFFFD0 gives (1, 1, 0.816).
  auto rgb = [](std::uint32_t c) { return ImVec4(((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, 1.f); };
  ImGui::PushStyleColor(ImGuiCol_PopupBg, rgb(night ? 0x333333 : 0xFFFFD0));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, rgb(night ? 0x555555 : 0xBBBBFF));
  ImGui::PushStyleColor(ImGuiCol_Separator, rgb(night ? 0x666666 : 0xC0C0C0));
  // The night palette index is clamped to the six-entry table, and entry 0 gives black text.
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(night ? kNightText[std::clamp(m_view.NightPalette(), 0, 5)] : 0x000000));
  if (m_contextJustOpened) {
    // The stored point is in view coordinates, so the menu height is added back for the window.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(m_contextX), static_cast<float>(m_contextY + Top())));
    ImGui::OpenPopup("context");
    m_contextJustOpened = false;
  }
  float const itemHeight = m_view.HighResolution() ? 34.f : 19.f;
  if (ImGui::BeginPopup("context")) {
    for (MenuItem const & item : m_contextItems) {
      if (item.id == 0) {
        ImGui::Separator();
        continue;
      }
      std::string const text = "  " + Utf8(item.text) + "##" + std::to_string(item.id);
      if (ImGui::Selectable(text.c_str(), false, 0, ImVec2(0, itemHeight))) {
        m_posted.push_back(item.id);
        m_contextOpen = false;
      }
    }
    ImGui::EndPopup();
  } else {
    m_contextOpen = false;  // closed by a click elsewhere
  }
  // Exactly four colours were pushed above, and this count must stay in step with them.
  ImGui::PopStyleColor(4);
  if (!m_contextOpen) {
    ImGui::CloseCurrentPopup();
    // The timer comes back with a full period, so the first tick after closing is 125 ms later.
    StartTimer();  // restarted with 125 ms
  }
}

void CMainFrame::Frame(std::function<void()> const & dialogs, bool menuEnabled) {
  // Draw order is menu bar, then dialogs, then the context menu, all before the view image is
  // presented.
  m_window.BeginFrame();
  DrawMenuBar(menuEnabled);
  if (dialogs) dialogs();
  DrawContextMenu();
  draw::DrawSurface const & screen = m_view.Screen();
  platform::Window::Capture capture;
  bool const shoot = !m_screenshotPath.empty();
  // Present takes the view surface as 16-bit pixels at offset Top, and fills the capture only when
  // a screenshot is pending.
  m_window.Present(reinterpret_cast<std::uint16_t const *>(screen.Data()), screen.Width(), screen.Height(), Top(),
                   shoot ? &capture : nullptr);
  if (shoot) WriteScreenshot(capture);
}

// Each pass polls the window (only Quit has an effect, and nothing reaches the view), advances the
// script in modal mode, delivers GPS data and draws a frame with the menu disabled. The body
// answers false to close. Tick is not called here, so the view gets no timer ticks while a dialog
// is open.
void CMainFrame::RunModal(std::function<bool(std::optional<std::string> & answer)> const & body) {
  bool open = true;
  bool const wasTimer = m_timerRunning;
  while (open && m_running) {
    platform::InputEvent e;
    while (m_window.Poll(e))
      if (e.kind == platform::InputKind::Quit) m_running = false;
    StepScript(true);
    m_view.DeliverGps();  // the reader thread never waits for a dialog to close
    Frame([&] { open = body(m_dialogAnswer); }, false);
    platform::Window::Delay(10);
  }
  if (!m_running && open) {
    std::optional<std::string> cancel = std::string("cancel");
    // The body gets one last call with "cancel" so it can set its result before the loop returns.
    body(cancel);  // a closing window answers cancel
  }
  // The timer state from before the dialog is restored; a context menu's StartTimer during the
  // loop does not carry over.
  m_timerRunning = wasTimer;
  m_invalid = true;
}

int CMainFrame::MessageBox(platform::MessageBoxRecord const & box) {
  unsigned const buttons = box.style & platform::mb::kButtonMask;
  struct Choice {
    char const * label;
    char const * answer;
    int id;
  };
  std::vector<Choice> choices;
  // Yes/No boxes get "yes" and "no", plus "cancel" for the three-button style. Every other style
  // gets "ok", plus "cancel" for OK/Cancel.
  if (buttons == platform::mb::kYesNo || buttons == platform::mb::kYesNoCancel) {
    choices = {{"Igen", "yes", platform::kIdYes}, {"Nem", "no", platform::kIdNo}};
    if (buttons == platform::mb::kYesNoCancel) choices.push_back({"Mégse", "cancel", platform::kIdCancel});
  } else {
    choices = {{"OK", "ok", platform::kIdOk}};
    if (buttons == platform::mb::kOkCancel) choices.push_back({"Mégse", "cancel", platform::kIdCancel});
  }
  // Kept when the loop ends without a choice, such as when the window closes.
  int result = platform::DefaultAnswer(box.style);
  std::string const caption = Utf8(box.caption.empty() ? std::string_view("warning:") : std::string_view(box.caption));
  std::string const text = Utf8(box.text);
  RunModal([&](std::optional<std::string> & answer) {
    bool closed = false;
    if (answer) {
      for (Choice const & c : choices)
        if (*answer == c.answer) {
          result = c.id;
          closed = true;
        }
      // For example a Yes/No box answered "cancel" has no such button and gives kIdNo, while an
      // OK-only box gives kIdCancel. Any other unmatched answer is dropped and the box stays open.
      if (!closed && *answer == "cancel") {  // the window is closing: the safe answer
        result = buttons == platform::mb::kYesNo ? platform::kIdNo : platform::kIdCancel;
        closed = true;
      }
      answer.reset();
      if (closed) return false;
    }
    BeginDialog("box", caption);
    ImGui::TextUnformatted(text.c_str());
    for (Choice const & c : choices) {
      if (ImGui::Button(c.label, ImVec2(80, 0))) {
        result = c.id;
        closed = true;
      }
      ImGui::SameLine();
    }
    ImGui::End();
    return !closed;
  });
  return result;
}

void CMainFrame::RunSettingsPage(SettingsPage & page) {
  // Selects left over from an earlier page are dropped so they cannot change this one.
  m_selects.clear();
  auto ask = [&](std::string const & text, std::string const & caption) {
    return MessageBox({text, caption, platform::mb::kYesNo | platform::mb::kIconQuestion}) == platform::kIdYes;
  };
  bool closing = false;
  RunModal([&](std::optional<std::string> & answer) {
    // Script selects are applied at the start of each frame, before the lists are drawn.
    for (auto const & [setting, position] : m_selects) page.Select(page.ListOf(setting), position);
    m_selects.clear();
    if (answer) {
      // Any script answer closes the page, whatever its text.
      closing = true;
      answer.reset();
    }
    if (!closing) {
      BeginDialog("settings", Utf8(page.Title()));
      for (int i = 0; i < SettingsPage::kLists; ++i) {
        auto const & list = page.Lists()[i];
        std::string const label = Utf8(list.label);
        ImGui::TextUnformatted(label.c_str());
        ImGui::SameLine(ImGui::GetFontSize() * 11);
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 8);
        std::string const id = "##list" + std::to_string(i);
        // An empty list shows nothing; otherwise selected must be a valid index into entries.
        std::string const current = list.entries.empty() ? std::string() : Utf8(list.entries[list.selected]);
        if (ImGui::BeginCombo(id.c_str(), current.c_str())) {
          for (std::size_t k = 0; k < list.entries.size(); ++k)
            if (ImGui::Selectable(Utf8(list.entries[k]).c_str(), static_cast<int>(k) == list.selected))
              page.Select(i, static_cast<int>(k));
          ImGui::EndCombo();
        }
      }
      if (ImGui::Button(Utf8(page.SaveText()).c_str())) closing = true;
      ImGui::SameLine();
      if (ImGui::Button(Utf8(page.DiscardText()).c_str())) closing = true;
      ImGui::End();
    }
    return !closing;
  });
  // Either button closes the page; the question comes when something changed.
  page.Close(ask);
}

bool CMainFrame::RunPositionDialog(PositionDialog & dialog) {
  // Edit buffers with room for the longest accepted text and its terminator.
  std::array<char, PositionDialog::kMaxText + 1> latitude{}, longitude{};
  // copy leaves the last byte of each zeroed buffer in place, so the text stays terminated and is
  // cut to kMaxText characters.
  dialog.Latitude().copy(latitude.data(), PositionDialog::kMaxText);
  dialog.Longitude().copy(longitude.data(), PositionDialog::kMaxText);
  bool ok = false, closed = false;
  RunModal([&](std::optional<std::string> & answer) {
    if (answer) {
      // Only "ok" or "yes" accepts; any other script answer cancels.
      ok = *answer == "ok" || *answer == "yes";
      closed = true;
      answer.reset();
      return false;
    }
    BeginDialog("position", Utf8(dialog.Title()));
    auto field = [](std::string const & label, char const * id, std::array<char, PositionDialog::kMaxText + 1> & text) {
      ImGui::TextUnformatted(label.c_str());
      ImGui::SameLine(ImGui::GetFontSize() * 6);
      ImGui::SetNextItemWidth(ImGui::GetFontSize() * 8);
      // CharsScientific limits typing to ImGui's set of digits, signs, point, operators and
      // exponent letters.
      ImGui::InputText(id, text.data(), text.size(), ImGuiInputTextFlags_CharsScientific);
    };
    field(Utf8(dialog.LatitudeLabel()), "##latitude", latitude);
    field(Utf8(dialog.LongitudeLabel()), "##longitude", longitude);
    if (ImGui::Button(Utf8(dialog.OkText()).c_str(), ImVec2(80, 0))) ok = closed = true;
    ImGui::SameLine();
    if (ImGui::Button(Utf8(dialog.CancelText()).c_str(), ImVec2(80, 0))) closed = true;
    ImGui::End();
    return !closed;
  });
  // The edited texts are written back even on cancel, and the return value tells the caller
  // whether to use them.
  dialog.Latitude() = latitude.data();
  dialog.Longitude() = longitude.data();
  return ok;
}

void CMainFrame::RunGpsSetupPage(gps::GpsSetupPage & page) {
  core::LanguageDatabase & language = m_view.Language();
  auto text = [&](std::string_view key) {
    // The block is selected on each lookup because DrawMenuBar selects "MENU" every frame.
    language.SelectBlock("GPSSETUP");
    return Utf8(language.IsLoaded() ? language.Lookup(key) : key);
  };
  gps::GpsSetupPage::Status status = page.Refresh();
  std::size_t port = status.portIndex, speed = status.speedIndex;
  bool enabled = page.GpsEnabledBox(), autoStart = page.AutoStartBox(), snap = page.SnapToRoadBox();
  // A Linux device path, gpsd address or log to replay, beside the listed port names.
  std::array<char, gps::CGpsReceiver::kPortNameCapacity + 1> device{};
  // Cut to the receiver's port-name capacity, with the last byte left as the terminator.
  page.PortSetting().copy(device.data(), gps::CGpsReceiver::kPortNameCapacity);
  std::uint32_t nextRefresh = platform::TickCount() + 1000;
  RunModal([&](std::optional<std::string> & answer) {
    if (answer) {
      answer.reset();
      return false;
    }
    // The status fields follow the receiver once a second; the lists show what it applied.
    if (static_cast<std::int32_t>(platform::TickCount() - nextRefresh) >= 0) {
      // Refreshing overwrites the port and speed indexes with what the receiver reports, so a
      // choice that was not applied shows its old value again.
      nextRefresh = platform::TickCount() + 1000;
      status = page.Refresh();
      port = status.portIndex;
      speed = status.speedIndex;
    }
    bool closed = false;
    BeginDialog("gpssetup", text(core::LangKey("GPS be\xE1ll\xEDt\xE1sok")));
    // chosen must be a valid index into choices, and the lambda reports true only when a different
    // item is clicked.
    auto combo = [&](char const * id, std::string const & label, auto const & choices, std::size_t & chosen) {
      ImGui::TextUnformatted(label.c_str());
      ImGui::SameLine(ImGui::GetFontSize() * 8);
      ImGui::SetNextItemWidth(ImGui::GetFontSize() * 7);
      bool changed = false;
      if (ImGui::BeginCombo(id, std::string(choices[chosen]).c_str())) {
        for (std::size_t k = 0; k < choices.size(); ++k)
          if (ImGui::Selectable(std::string(choices[k]).c_str(), k == chosen)) {
            chosen = k;
            changed = true;
          }
        ImGui::EndCombo();
      }
      return changed;
    };
    if (combo("##port", text(core::LangKey("Comm port")), gps::GpsSetupPage::kPorts, port)) page.ChoosePort(port);
    if (combo("##speed", text(core::LangKey("Sebess\xE9g")), gps::GpsSetupPage::kSpeeds, speed)) page.ChooseSpeed(speed);
    ImGui::TextUnformatted(text(core::LangKey("Eszk\xF6z")).c_str());
    ImGui::SameLine(ImGui::GetFontSize() * 8);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 12);
    // The typed device is passed on only when Enter is pressed.
    if (ImGui::InputText("##device", device.data(), device.size(), ImGuiInputTextFlags_EnterReturnsTrue))
      page.EnterPort(device.data());
    // Each checkbox calls its setter as soon as it changes, not when the page closes.
    if (ImGui::Checkbox(text(core::LangKey("GPS enged\xE9lyez\xE9s")).c_str(), &enabled)) page.SetGpsEnabled(enabled);
    if (ImGui::Checkbox(text(core::LangKey("Automatikus GPS ind\xEDt\xE1s")).c_str(), &autoStart)) page.SetAutoStart(autoStart);
    if (ImGui::Checkbox(text(core::LangKey("\xDAtra illeszt\xE9s")).c_str(), &snap)) page.SetSnapToRoad(snap);
    ImGui::Separator();
    ImGui::Text("%s  %s", text(status.validity).c_str(), text(status.stateName).c_str());
    std::string sentences;
    for (std::string_view s : status.sentences) sentences += std::string(s) + " ";
    ImGui::TextUnformatted(sentences.c_str());
    ImGui::Text("%s: %s   %s: %s", text(core::LangKey("Folyamatk\363d")).c_str(), status.stepCode.c_str(),
                text(core::LangKey("Rendszerid\xF5")).c_str(), status.stepTick.c_str());
    ImGui::Text("%s: %s", text(core::LangKey("UTC")).c_str(), status.utc.c_str());
    if (ImGui::Button("OK", ImVec2(80, 0))) closed = true;
    ImGui::End();
    return !closed;
  });
}

void CMainFrame::ShowAbout() {
  // A single OK box holding the version text.
  MessageBox({"Quilmar K7 2.91d", "Quilmar K7", platform::mb::kOk | platform::mb::kIconInformation});
}

int CMainFrame::Run() {
  while (m_running) {
    platform::InputEvent e;
    while (m_running && m_window.Poll(e)) Dispatch(e);
    // Commands are delivered first in, first out, including any that the view posts while handling
    // one.
    while (!m_posted.empty() && m_running) {
      int const id = m_posted.front();
      m_posted.pop_front();
      m_view.OnCommand(id);
      m_invalid = true;
    }
    if (!m_options.script.empty()) StepScript(false);
    m_view.DeliverGps();
    Tick();
    // Frames are also drawn while the context menu is open or ImGui wants the mouse, since the
    // popup and hover states need frames; the view itself is repainted only when invalid.
    if (m_invalid || m_contextOpen || !m_screenshotPath.empty() || ImGui::GetIO().WantCaptureMouse) {
      // The pen state is read before painting, so a frame counts as a drag frame when the drag was
      // in progress when it began.
      bool const dragging = m_view.PenState() == 1;
      auto const start = std::chrono::steady_clock::now();
      if (m_invalid) m_view.Paint();
      m_invalid = false;
      auto const painted = std::chrono::steady_clock::now();
      Frame(nullptr, true);
      if (dragging) {
        auto const shown = std::chrono::steady_clock::now();
        m_dragPaintMs.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        m_dragFrameMs.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
      }
      if (!m_firstFrameReported && m_options.timing) {
        m_firstFrameReported = true;
        std::cerr << "first frame after "
                  << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_options.processStart).count()
                  << " ms\n";
      }
    }
    // Scripted runs poll every 2 ms instead of 8, so steps follow each other more closely.
    platform::Window::Delay(m_options.script.empty() ? 8 : 2);
  }
  if (m_options.timing && !m_view.FollowRenderTimes().empty()) {
    std::vector<double> ms = m_view.FollowRenderTimes();
    std::sort(ms.begin(), ms.end());
    // The median is the element at size / 2 of the sorted list: index 2 of 5 values, and the upper
    // middle (index 2) of 4.
    std::cerr << "following: " << ms.size() << " map renders, median " << ms[ms.size() / 2] << " ms, max "
              << ms.back() << " ms\n";
  }
  if (m_options.timing && !m_dragPaintMs.empty()) {
    std::sort(m_dragPaintMs.begin(), m_dragPaintMs.end());
    std::cerr << "paint while dragging: " << m_dragPaintMs.size() << " frames, median "
              << m_dragPaintMs[m_dragPaintMs.size() / 2] << " ms, max " << m_dragPaintMs.back() << " ms\n";
    // Both lists grow together, so the non-empty check above also covers this one.
    std::sort(m_dragFrameMs.begin(), m_dragFrameMs.end());
    std::cerr << "frame with presenting while dragging: median " << m_dragFrameMs[m_dragFrameMs.size() / 2]
              << " ms, max " << m_dragFrameMs.back() << " ms\n";
  }
  return m_exitCode;
}

}  // namespace app
