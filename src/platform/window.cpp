/*
 * Implements the window with SDL2 and Dear ImGui. Create starts SDL and builds the ImGui context
 * and font first, so the menu bar height is known. It then opens a window that much taller than
 * the client area, with a software renderer. A frame is Poll until it returns false, then
 * BeginFrame, the caller's ImGui drawing, then Present, which uploads the RGB565 surface, draws
 * ImGui over it, can read the picture back, and shows it. Poll turns SDL events into pen, key,
 * resize and focus events and drops the ones ImGui claims. Every SDL and ImGui object lives in
 * Impl, and Impl's destructor releases them.
 */
#include "platform/window.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace platform {

// Owns every SDL and ImGui resource of one Window; null pointers and false flags mean that step
// was never reached, so a half-finished Create is still torn down correctly.
struct Window::Impl {
  SDL_Window * window = nullptr;
  SDL_Renderer * renderer = nullptr;
  SDL_Texture * texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  // Set only after both ImGui backends are initialised, so the destructor never shuts down
  // backends that were not started.
  bool imgui = false;
  // Set as soon as SDL_Init succeeds, so SDL_Quit runs even when a later step of Create fails.
  bool sdlStarted = false;
  // True between a reported PenDown and its PenUp; while set, mouse events go to the view even
  // when ImGui wants the mouse, so a drag that started on the map keeps going over the menu bar.
  bool penDown = false;
  // Pixel height of the menu bar, fixed in Create from the font size and frame padding; zero
  // before Create.
  int menuHeight = 0;

  // ImGui's backends are shut down first because they use the renderer and window; the texture
  // goes before its renderer, and SDL_Quit runs last.
  ~Impl() {
    if (imgui) {
      ImGui_ImplSDLRenderer_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_Quit();
  }
};

namespace {

// A font with the Hungarian letters (ő, ű); ImGui's built-in font has Latin-1 only.
void LoadInterfaceFont(float size) {
  ImGuiIO & io = ImGui::GetIO();
  // Pairs of first and last code points, ended by 0, as ImGui expects; the array is static because
  // ImGui keeps the pointer until the font atlas is built.
  static ImWchar const ranges[] = {0x0020, 0x017F, 0x2013, 0x2026, 0};
  for (char const * path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
    std::error_code ec;
    // The first font file that exists and loads wins; a filesystem error counts as not existing
    // because the error_code overload does not throw.
    if (std::filesystem::exists(path, ec) && io.Fonts->AddFontFromFileTTF(path, size, nullptr, ranges))
      return;
  }
  // ImGui's built-in font is used when none of the files could be loaded.
  io.Fonts->AddFontDefault();
}

}  // namespace

// Lower-cases a copy and looks it up in a fixed table, so "Left" and "LEFT" both give vk::kLeft
// (37); "return" and "action" both give kAction, and any other name, including the empty one,
// gives 0.
int KeyCodeFromName(std::string const & raw) {
  std::string name = raw;
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Named {
    char const * name;
    int code;
  };
  static Named const names[] = {{"space", vk::kSpace}, {"left", vk::kLeft},   {"up", vk::kUp},
                                {"right", vk::kRight}, {"down", vk::kDown},   {"return", vk::kAction},
                                {"action", vk::kAction}, {"g", vk::kGpsScreen}, {"f11", kFullScreenKey}};
  for (auto const & n : names)
    if (name == n.name) return n.code;
  return 0;
}

Window::Window() : m_impl(std::make_unique<Impl>()) {}
Window::~Window() = default;

bool Window::IsOpen() const { return m_impl->window != nullptr; }

// On any failure it returns false with error taken from SDL_GetError; resources made so far stay
// in Impl and are freed when the Window is destroyed.
bool Window::Create(std::string const & title, int width, int height, bool fullScreen, std::string & error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Recorded right after a successful start so the Impl destructor balances SDL_Init with
  // SDL_Quit.
  m_impl->sdlStarted = true;
  // Nearest-neighbour scaling keeps the pixels of the streamed screen surface sharp when SDL
  // scales the texture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  m_fullScreen = fullScreen;
  // The menu bar is part of the client area; its height is known once ImGui has a font.
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Keeps ImGui from reading or writing a layout file.
  ImGui::GetIO().IniFilename = nullptr;
  // A client wider than 360 pixels gets a 20-pixel font, otherwise 13; for example, width 480
  // gives 20 and width 240 gives 13.
  float const fontSize = width > 360 ? 20.0f : 13.0f;
  LoadInterfaceFont(fontSize);
  // The menu bar is one font line plus top and bottom frame padding; with a vertical padding of 3
  // and a 20-pixel font it is 20 + 6 = 26 pixels.
  m_impl->menuHeight = static_cast<int>(fontSize + 2 * ImGui::GetStyle().FramePadding.y);
  ImGui::StyleColorsLight();
  if (width <= 360) ImGui::GetStyle().ItemSpacing.x = 3.0f;  // six menu titles fit in 240 pixels
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Only a windowed client adds the menu bar height, so the caller's width x height stays free for
  // the screen surface; in full screen the desktop size is used.
  m_impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height + (fullScreen ? 0 : MenuHeight()), flags);
  if (m_impl->window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  // The software renderer is requested explicitly; its output is what Present reads back for a
  // Capture.
  m_impl->renderer = SDL_CreateRenderer(m_impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (m_impl->renderer == nullptr) {
    error = SDL_GetError();
    return false;
  }
  ImGui_ImplSDL2_InitForSDLRenderer(m_impl->window);
  ImGui_ImplSDLRenderer_Init(m_impl->renderer);
  // Marks the ImGui side as live, which Poll checks before passing events to ImGui and the
  // destructor checks before shutting it down.
  m_impl->imgui = true;
  return true;
}

int Window::MenuHeight() const { return m_impl->menuHeight; }

// Adds the menu bar height, as Create does; it does nothing without a window or in full screen.
void Window::ResizeClient(int width, int height) {
  if (m_impl->window != nullptr && !m_fullScreen)
    SDL_SetWindowSize(m_impl->window, width, height + MenuHeight());
}

// Does nothing without a window or when the state is unchanged; the menu height is not recomputed
// here.
void Window::SetFullScreen(bool on) {
  if (m_impl->window == nullptr || on == m_fullScreen) return;
  m_fullScreen = on;
  SDL_SetWindowFullscreen(m_impl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Drains SDL events until one maps to an InputEvent and returns true at once, leaving later events
// queued; it returns false only when the queue is empty.
bool Window::Poll(InputEvent & event) {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (m_impl->imgui) ImGui_ImplSDL2_ProcessEvent(&e);
    // ImGui's mouse claim is ignored while the pen is down, so only a press that starts over the
    // interface is kept from the view.
    bool const uiMouse = m_impl->imgui && ImGui::GetIO().WantCaptureMouse && !m_impl->penDown;
    bool const uiKeys = m_impl->imgui && ImGui::GetIO().WantCaptureKeyboard;
    // Reset for each event so fields of a skipped event never leak into the one returned.
    event = InputEvent{};
    switch (e.type) {
      case SDL_QUIT: event.kind = InputKind::Quit; return true;
      case SDL_MOUSEBUTTONDOWN:
        // Only the left button acts as a pen; SDL's click count of 2 or more turns the press into
        // a DoubleTap.
        if (e.button.button != SDL_BUTTON_LEFT || uiMouse) continue;
        m_impl->penDown = true;
        event.kind = e.button.clicks >= 2 ? InputKind::DoubleTap : InputKind::PenDown;
        event.x = e.button.x;
        event.y = e.button.y;
        return true;
      case SDL_MOUSEBUTTONUP:
        // A release without a reported press is dropped, for example after a click that ImGui took
        // for the menu.
        if (e.button.button != SDL_BUTTON_LEFT || !m_impl->penDown) continue;
        m_impl->penDown = false;
        event.kind = InputKind::PenUp;
        event.x = e.button.x;
        event.y = e.button.y;
        return true;
      case SDL_MOUSEMOTION:
        if (uiMouse) continue;
        event.kind = InputKind::PenMove;
        event.x = e.motion.x;
        event.y = e.motion.y;
        return true;
      case SDL_KEYDOWN: {
        if (uiKeys) continue;
        char const * name = SDL_GetKeyName(e.key.keysym.sym);
        // A null key name is treated as empty, which KeyCodeFromName maps to 0, so the key is
        // skipped.
        int const code = KeyCodeFromName(name == nullptr ? "" : name);
        if (code == 0) continue;
        event.kind = InputKind::Key;
        event.key = code;
        return true;
      }
      case SDL_WINDOWEVENT:
        // data1 and data2 carry the new window size in pixels; other window events return nothing.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          event.kind = InputKind::Resize;
          event.x = e.window.data1;
          event.y = e.window.data2;
          return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          event.kind = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? InputKind::Activate : InputKind::Deactivate;
          return true;
        }
        continue;
      default: continue;
    }
  }
  return false;
}

void Window::BeginFrame() {
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
}

void Window::Present(std::uint16_t const * pixels, int width, int height, int top, Capture * capture) {
  SDL_Renderer * r = m_impl->renderer;
  if (r == nullptr) return;
  // The streaming texture is recreated whenever the surface size changes; if creation fails it
  // stays null, the picture is skipped, and the next call tries again.
  if (m_impl->texture == nullptr || m_impl->textureWidth != width || m_impl->textureHeight != height) {
    if (m_impl->texture != nullptr) SDL_DestroyTexture(m_impl->texture);
    m_impl->texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
    m_impl->textureWidth = width;
    m_impl->textureHeight = height;
  }
  // ImGui's draw data for this frame must be built before RenderDrawData below, and BeginFrame
  // must have been called first.
  ImGui::Render();
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  if (m_impl->texture != nullptr && pixels != nullptr) {
    void * out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(m_impl->texture, nullptr, &out, &pitch) == 0) {
      // Copies row by row because the texture pitch can be larger than width * 2 bytes; each
      // source row is width 16-bit pixels.
      for (int y = 0; y < height; ++y)
        std::copy_n(pixels + static_cast<std::size_t>(y) * width, width,
                    reinterpret_cast<std::uint16_t *>(static_cast<std::uint8_t *>(out) + static_cast<std::size_t>(y) * pitch));
      SDL_UnlockTexture(m_impl->texture);
    }
    // The surface is placed unscaled at (0, top), so top is normally the menu bar height in a
    // window.
    SDL_Rect const dst{0, top, width, height};
    SDL_RenderCopy(r, m_impl->texture, nullptr, &dst);
  }
  // The interface is drawn after the surface, so menus and dialogs cover the map.
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  // ok becomes true only when both the output size and the pixel read succeed; the captured
  // picture includes the menu bar.
  if (capture != nullptr) {
    capture->ok = false;
    if (SDL_GetRendererOutputSize(r, &capture->width, &capture->height) == 0) {
      capture->pixels.assign(static_cast<std::size_t>(capture->width) * capture->height, 0);
      // Reading back before SDL_RenderPresent is needed because SDL does not keep the back buffer
      // contents after presenting; RGB888 fills each 32-bit value as 0xRRGGBB, with a pitch of 4
      // bytes per pixel.
      capture->ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, capture->pixels.data(),
                                         capture->width * 4) == 0;
    }
  }
  SDL_RenderPresent(r);
}

std::uint32_t Window::Ticks() { return SDL_GetTicks(); }
void Window::Delay(std::uint32_t ms) { SDL_Delay(ms); }
void Window::Beep() {}  // no system sound on Linux desktops without a sound theme; tapping is silent

}  // namespace platform
