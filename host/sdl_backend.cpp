/*
 * Shows the editor's windows through SDL and turns SDL events into NSEvents. WindowDisplayed
 * copies a window's own pixel buffer to its SDL window and paints the edited text field and the
 * file prompt over it. Real and scripted input share one path: the Push methods queue an SDL event
 * and call Pump, which dispatches it by what is open, be it a menu, a file prompt or a text field,
 * or else to the window. AskMenu and AskFile block in a nested run loop until Pump sets their done
 * flag or the deadline passes.
 */
#include "host/sdl_backend.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "platform/ns_view.h"
#include "platform/run_loop.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace vhost {

namespace {

// SDL's video drivers and fontconfig keep allocations of their own for the
// life of the process (some in libraries they load and unload); they are
// not this program's to free, so the leak checker is told to look away
// while they are made.
struct ForeignAllocations {
#if defined(__SANITIZE_ADDRESS__)
  ForeignAllocations() { __lsan_disable(); }
  ~ForeignAllocations() { __lsan_enable(); }
#else
  ~ForeignAllocations() {}  // a scope guard either way; no unused-variable warning
#endif
};

// Drawing and hit testing share this height, so a press at y 45 falls in row 45 / 20 = 2, the
// third item.
constexpr int kRowHeight = 20;
constexpr int kMenuWidth = 260;

// fontconfig returns its closest match, so the file may be of another family when DejaVu Sans is
// not installed. The path is empty when nothing is found, and the backend then runs without text.
std::string fontFile() {
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  if (!pattern) return path;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    // file points into match, so it is copied before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

// The keyboard state a script's modifiers stand for.
SDL_Keymod keymodOf(const SdlBackend::Mods& m) {
  int mods = KMOD_NONE;
  if (m.shift) mods |= KMOD_LSHIFT;
  if (m.ctrl) mods |= KMOD_LCTRL;
  if (m.alt) mods |= KMOD_LALT;
  if (m.cmd) mods |= KMOD_LGUI;
  return SDL_Keymod(mods);
}

uint64_t flagsOf(SDL_Keymod m) {
  uint64_t f = 0;
  if (m & KMOD_SHIFT) f |= NSEventModifierFlagShift;
  if (m & KMOD_CTRL) f |= NSEventModifierFlagControl;
  if (m & KMOD_ALT) f |= NSEventModifierFlagOption;
  if (m & KMOD_GUI) f |= NSEventModifierFlagCommand;
  return f;
}

// SDL's key for each virtual code of the script's named keys.
constexpr std::pair<SDL_Keycode, uint16_t> kSdlKeys[] = {
    {SDLK_SPACE, kVK_Space},   {SDLK_UP, kVK_UpArrow},     {SDLK_DOWN, kVK_DownArrow},
    {SDLK_LEFT, kVK_LeftArrow}, {SDLK_RIGHT, kVK_RightArrow}, {SDLK_RETURN, kVK_Return},
    {SDLK_TAB, kVK_Tab},       {SDLK_ESCAPE, kVK_Escape},  {SDLK_BACKSPACE, kVK_Delete}};

// The platform key (virtual code and characters) of an SDL key; false for
// keys the platform has no event for here.
bool platformKey(SDL_Keycode sym, uint16_t* code, std::string* chars) {
  // The table comes first because Space, 32, lies outside the printable range below. A code added
  // to the table must also be known to FindScriptKeyByCode, whose result is dereferenced at once.
  for (const auto& [key, vk] : kSdlKeys) {
    if (key != sym) continue;
    *code = vk;
    *chars = FindScriptKeyByCode(vk)->chars;
    return true;
  }
  if (sym > 32 && sym < 127) {
    *code = 0xFF;
    *chars = std::string(1, char(sym));
    return true;
  }
  return false;
}

}  // namespace

struct SdlBackend::Impl {
  TTF_Font* font = nullptr;
  // Holds only windows that SDL managed to create. Scripted input, alerts and file prompts use the
  // first entry, which is the lowest pointer and not necessarily the oldest window.
  std::map<NSWindow*, SDL_Window*> windows;
  std::vector<pid_t> children;
  // Modifiers of a scripted event. While scriptModsSet is true they take the place of the real
  // keyboard's for the next event Pump handles.
  SDL_Keymod scriptMods = KMOD_NONE;
  bool scriptModsSet = false;
  // The open pop-up menu.
  SDL_Window* menuWindow = nullptr;
  NSMenu* menuShown = nullptr;
  NSMenuItem* menuChosen = nullptr;
  bool menuDone = false;
  // The inline field of a file panel.
  bool panelOpen = false;
  // panelDone ends the wait, and panelOk tells whether it ended with Return, so closing the window
  // or running out of time counts as a cancel.
  bool panelDone = false;
  bool panelOk = false;
  std::string panelPrompt;
  std::string panelText;
  NSWindow* panelWindow = nullptr;

  SDL_Window* sdlWindow(NSWindow* w) {
    auto it = windows.find(w);
    return it == windows.end() ? nullptr : it->second;
  }
  // Null for the pop-up's own window and for windows already closed, so late events for them are
  // dropped.
  NSWindow* nsWindow(uint32_t id) {
    for (auto& [ns, sdl] : windows)
      if (SDL_GetWindowID(sdl) == id) return ns;
    return nullptr;
  }
  void text(SDL_Surface* target, const std::string& s, int x, int y, SDL_Color colour) {
    if (!font || s.empty()) return;
    if (SDL_Surface* t = TTF_RenderUTF8_Blended(font, s.c_str(), colour)) {
      SDL_Rect at{x, y, t->w, t->h};
      SDL_BlitSurface(t, nullptr, target, &at);
      SDL_FreeSurface(t);
    }
  }
};

SdlBackend::SdlBackend(std::ostream& log) : ScriptedBackend(log), mImpl(std::make_unique<Impl>()) {}

// Returns null and sets error when there is no display to show windows on. The environment is
// checked first, then SDL_Init, then the driver SDL settled on. With SDL_VIDEODRIVER=dummy the
// checks pass, since that driver was asked for by name; with only DISPLAY set, a fall back to
// dummy is refused.
std::unique_ptr<SdlBackend> SdlBackend::Create(std::ostream& log, std::string* error) {
  // Without a display server SDL would probe (and print about) every driver
  // before settling on one that shows nothing.
  const auto set = [](const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
  };
  if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  ForeignAllocations foreign;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    if (error->empty()) *error = "no video device";
    SDL_Quit();
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; they count as a display
  // only when asked for by name (as tests do with SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy" || name == "evdev") && !(asked && name == asked)) {
    *error = "only the '" + name + "' video driver is available";
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<SdlBackend> b(new SdlBackend(log));
  if (TTF_Init() == 0) {
    const std::string file = fontFile();
    if (!file.empty()) b->mImpl->font = TTF_OpenFont(file.c_str(), 13);
  }
  return b;
}

// The order matters: the font is closed before TTF_Quit, and SDL_Quit comes last because the
// windows depend on it.
SdlBackend::~SdlBackend() {
  ForeignAllocations foreign;
  for (auto& [ns, sdl] : mImpl->windows) SDL_DestroyWindow(sdl);
  if (mImpl->menuWindow) SDL_DestroyWindow(mImpl->menuWindow);
  if (mImpl->font) TTF_CloseFont(mImpl->font);
  if (TTF_WasInit()) TTF_Quit();
  // WNOHANG collects only children that have ended, so an opened program that is still running
  // does not hold up the exit.
  for (pid_t pid : mImpl->children) waitpid(pid, nullptr, WNOHANG);
  SDL_Quit();
}

// The SDL window is as large as the pixel buffer, so event positions arrive in pixels and Pump
// divides them by the scale. If creation fails, the window stays unmapped and is neither drawn nor
// sent input.
void SdlBackend::WindowOpened(NSWindow* w) {
  ForeignAllocations foreign;
  SDL_Window* sdl = SDL_CreateWindow("Vellumtide", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     w->backingPixelWidth(), w->backingPixelHeight(), SDL_WINDOW_SHOWN);
  if (sdl) mImpl->windows[w] = sdl;
}

void SdlBackend::WindowClosed(NSWindow* w) {
  ForeignAllocations foreign;
  if (SDL_Window* sdl = mImpl->sdlWindow(w)) {
    SDL_DestroyWindow(sdl);
    mImpl->windows.erase(w);
  }
}

// The buffer is copied first and the overlays are painted after it, as the copy would cover them.
// Nothing shows until SDL_UpdateWindowSurface.
void SdlBackend::WindowDisplayed(NSWindow* w) {
  ForeignAllocations foreign;
  SDL_Window* sdl = mImpl->sdlWindow(w);
  SDL_Surface* target = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
  if (!target) return;
  // Pixels are A, R, G, B bytes: as a little-endian word that is B G R A
  // from the top byte down.
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(w->backingPixels()),
                                                          w->backingPixelWidth(), w->backingPixelHeight(), 32,
                                                          w->backingPixelWidth() * 4, SDL_PIXELFORMAT_BGRA8888);
  // The surface borrows the window's pixels, so freeing it leaves them in place.
  if (image) {
    SDL_BlitSurface(image, nullptr, target, nullptr);
    SDL_FreeSurface(image);
  }
  const double scale = w->backingScaleFactor();
  const double height = w->contentSize().height;
  // The text field being edited, drawn over the editor.
  if (mEditingField && mEditingField->window() == w) {
    const NSRect f = mEditingField->frame();
    // Frames count y upward from the bottom, SDL downward from the top. With scale 2, content
    // height 400 and a field at y 100 that is 20 high, the top edge is (400 - 100 - 20) * 2 = 560
    // pixels.
    SDL_Rect r{int(f.origin.x * scale), int((height - f.origin.y - f.size.height) * scale), int(f.size.width * scale),
               int(f.size.height * scale)};
    const NSColor b = mEditingField->backgroundColor(), t = mEditingField->textColor();
    SDL_FillRect(target, &r, SDL_MapRGB(target->format, Uint8(b.red * 255), Uint8(b.green * 255), Uint8(b.blue * 255)));
    mImpl->text(target, mEditingField->stringValue() + "|", r.x + 2, r.y,
                SDL_Color{Uint8(t.red * 255), Uint8(t.green * 255), Uint8(t.blue * 255), 255});
  }
  if (mImpl->panelOpen && mImpl->panelWindow == w) {
    SDL_Rect r{0, target->h - kRowHeight - 4, target->w, kRowHeight + 4};
    SDL_FillRect(target, &r, SDL_MapRGB(target->format, 20, 20, 30));
    mImpl->text(target, mImpl->panelPrompt + mImpl->panelText + "|", 6, r.y + 2, SDL_Color{230, 230, 230, 255});
  }
  SDL_UpdateWindowSurface(sdl);
}

// --- input ---

void SdlBackend::PushButton(bool down, bool right, int x, int y, int clicks, const Mods& m) {
  if (mImpl->windows.empty()) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(mImpl->windows.begin()->second);
  e.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = Uint8(clicks);
  e.button.x = x;
  e.button.y = y;
  mImpl->scriptMods = keymodOf(m);
  mImpl->scriptModsSet = true;
  SDL_PushEvent(&e);
  Pump();
}

void SdlBackend::PushMotion(int x, int y, bool left, bool right, const Mods& m) {
  if (mImpl->windows.empty()) return;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(mImpl->windows.begin()->second);
  e.motion.state = (left ? SDL_BUTTON_LMASK : 0) | (right ? SDL_BUTTON_RMASK : 0);
  e.motion.x = x;
  e.motion.y = y;
  mImpl->scriptMods = keymodOf(m);
  mImpl->scriptModsSet = true;
  SDL_PushEvent(&e);
  Pump();
}

void SdlBackend::PushWheel(int x, int y, double dy) {
  if (mImpl->windows.empty()) return;
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = SDL_GetWindowID(mImpl->windows.begin()->second);
  // Pump reads preciseY, which keeps fractions: a dy of 0.5 leaves y at 0 but still scrolls by
  // 0.5.
  e.wheel.preciseY = float(dy);
  e.wheel.y = int(dy);
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  mImpl->scriptMods = KMOD_NONE;
  mImpl->scriptModsSet = true;
  SDL_PushEvent(&e);
  Pump();
}

void SdlBackend::PushKey(const std::string& name) {
  if (mImpl->windows.empty()) return;
  // A name is looked up as a script key first and mapped back to SDL's key through its code;
  // otherwise a single character stands for itself. An unknown name leaves sym 0, which
  // platformKey turns down. No text event is pushed, so characters sent this way do not type into
  // a field or the file prompt.
  SDL_Keycode sym = 0;
  if (const ScriptKey* named = FindScriptKey(name))
    for (const auto& [key, vk] : kSdlKeys)
      if (vk == named->code) sym = key;
  if (!sym && name.size() == 1) sym = SDL_Keycode(static_cast<unsigned char>(name[0]));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(mImpl->windows.begin()->second);
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  mImpl->scriptMods = KMOD_NONE;
  mImpl->scriptModsSet = true;
  SDL_PushEvent(&e);
  Pump();
}

// Handles the waiting events, then a text field that began editing. A window's handler can open a
// menu, whose loop waits for a flag that only Pump sets to true, so Pump must stand being entered
// again from inside sendEvent.
void SdlBackend::Pump() {
  // A field closed by the editor itself (a scroll, the view closing) is no
  // longer typed into.
  if (mEditingField && (!mEditingField->window() || !mEditingField->delegate())) {
    ReleaseEditingField();
    SDL_StopTextInput();
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Copied before dispatch, because a nested Pump clears the flag.
    const SDL_Keymod mods = mImpl->scriptModsSet ? mImpl->scriptMods : SDL_GetModState();
    NSWindow* w = nullptr;
    double scale = 1, height = 0;
    // Sets w, scale and height for the event. point relies on them, so locate has to succeed
    // before point is used.
    auto locate = [&](uint32_t windowID) {
      w = mImpl->nsWindow(windowID);
      if (w) {
        scale = w->backingScaleFactor();
        height = w->contentSize().height;
      }
      return w != nullptr;
    };
    // With scale 2 and height 400, the pixel (60, 560) becomes the point (30, 400 - 280 = 120).
    auto point = [&](int x, int y) { return NSMakePoint(x / scale, height - y / scale); };
    switch (e.type) {
      case SDL_QUIT:
        mQuit = true;
        // An open menu or file prompt has to end too, or its loop would run on to the deadline.
        // Nothing is chosen and panelOk stays false, so both count as cancelled.
        mImpl->menuDone = true;
        mImpl->panelDone = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          mQuit = true;
          mImpl->menuDone = mImpl->panelDone = true;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && locate(e.window.windowID)) {
          WindowDisplayed(w);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // While a menu is open it takes the button events and the editor sees none of them.
        // Releases are ignored, or the one that follows the press that opened the menu would
        // dismiss it.
        if (mImpl->menuWindow) {
          // Any press decides the menu: a row of the pop-up, or outside it.
          if (e.type != SDL_MOUSEBUTTONDOWN) break;
          if (e.button.windowID == SDL_GetWindowID(mImpl->menuWindow)) {
            NSMenuItem* item = mImpl->menuShown->itemAtIndex(e.button.y / kRowHeight);
            // A submenu replaces its parent in the same pop-up, with no way back up. Pressing a
            // separator or a disabled item leaves the menu open.
            if (item && item->submenu()) {
              mImpl->menuShown = item->submenu();
              SDL_SetWindowSize(mImpl->menuWindow, kMenuWidth,
                                std::max<int>(1, int(mImpl->menuShown->numberOfItems())) * kRowHeight);
            } else if (item && item->isEnabled() && !item->isSeparatorItem()) {
              mImpl->menuChosen = item;
              mImpl->menuDone = true;
            }
          } else {
            mImpl->menuDone = true;
          }
          break;
        }
        if (!locate(e.button.windowID) || mImpl->panelOpen) break;
        const bool right = e.button.button == SDL_BUTTON_RIGHT;
        if (!right && e.button.button != SDL_BUTTON_LEFT) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        NSEvent event(right ? (down ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp)
                            : (down ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp),
                      point(e.button.x, e.button.y), flagsOf(mods), w);
        event.setClickCount(e.button.clicks);
        w->sendEvent(&event);
        break;
      }
      case SDL_MOUSEMOTION: {
        if (mImpl->menuWindow || mImpl->panelOpen || !locate(e.motion.windowID)) break;
        const bool left = e.motion.state & SDL_BUTTON_LMASK, right = e.motion.state & SDL_BUTTON_RMASK;
        NSEvent event(left ? NSEventTypeLeftMouseDragged : right ? NSEventTypeRightMouseDragged : NSEventTypeMouseMoved,
                      point(e.motion.x, e.motion.y), flagsOf(mods), w);
        w->sendEvent(&event);
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (mImpl->menuWindow || mImpl->panelOpen || !locate(e.wheel.windowID)) break;
        double dy = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        NSEvent event(NSEventTypeScrollWheel, point(e.wheel.mouseX, e.wheel.mouseY), flagsOf(mods), w);
        event.setDeltaY(dy);
        w->sendEvent(&event);
        break;
      }
      case SDL_TEXTINPUT:
        if (mImpl->panelOpen) {
          mImpl->panelText += e.text.text;
          WindowDisplayed(mImpl->panelWindow);
        } else if (mEditingField) {
          mEditingField->insertText(e.text.text);
          if (mEditingField->window()) WindowDisplayed(mEditingField->window());
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode sym = e.key.keysym.sym;
        if (mImpl->menuWindow) {
          if (sym == SDLK_ESCAPE) mImpl->menuDone = true;
          break;
        }
        if (mImpl->panelOpen) {
          if (sym == SDLK_RETURN || sym == SDLK_ESCAPE) {
            mImpl->panelOk = sym == SDLK_RETURN;
            mImpl->panelDone = true;
          } else if (sym == SDLK_BACKSPACE && !mImpl->panelText.empty()) {
            mImpl->panelText.pop_back();
            WindowDisplayed(mImpl->panelWindow);
          }
          break;
        }
        if (NSTextField* field = mEditingField) {
          // Read before editing ends, since the field may have left its window by the time of the
          // redraw.
          NSWindow* fw = field->window();
          // Keeps the field alive past ReleaseEditingField, which drops the backend's own
          // reference.
          field->retain();
          if (sym == SDLK_RETURN || sym == SDLK_TAB || sym == SDLK_ESCAPE) {
            // Let go before the field is told, so that a field that begins editing in response,
            // even this same one, is accepted by TextFieldBeganEditing as pending.
            ReleaseEditingField();
            SDL_StopTextInput();
            if (sym == SDLK_ESCAPE) field->abortEditing();
            else field->endEditing();
          } else if (sym == SDLK_BACKSPACE) {
            field->deleteBackward();
          }
          field->release();
          if (fw) WindowDisplayed(fw);
          break;
        }
        uint16_t code = 0;
        std::string chars;
        if (!locate(e.key.windowID) || !platformKey(sym, &code, &chars)) break;
        NSEvent event(NSEventTypeKeyDown, NSMakePoint(0, 0), flagsOf(mods), w);
        event.setKey(code, chars);
        w->sendEvent(&event);
        break;
      }
      default:
        break;
    }
    mImpl->scriptModsSet = false;
  }
  ServiceTextField();
}

void SdlBackend::WaitForEvents(int64_t deadlineNs, const char*) {
  // At most 50 ms, cut to whole milliseconds: a deadline 3.4 ms away waits 3, one 70 ms away waits
  // 50, and one already past does not wait.
  const int64_t wait = std::max<int64_t>(0, std::min<int64_t>(deadlineNs - ClockNanoseconds(), 50'000'000));
  if (SDL_WaitEventTimeout(nullptr, int(wait / 1'000'000))) Pump();
}

// --- prompts ---

NSMenuItem* SdlBackend::AskMenu(NSMenu* menu, NSPoint at, NSWindow* window) {
  SDL_Window* owner = window ? mImpl->sdlWindow(window) : nullptr;
  int ox = 0, oy = 0;
  if (owner) SDL_GetWindowPosition(owner, &ox, &oy);
  const double scale = window ? window->backingScaleFactor() : 1.0;
  const double height = window ? window->contentSize().height : 0.0;
  const int rows = std::max<int>(1, int(menu->numberOfItems()));
  mImpl->menuShown = menu;
  mImpl->menuChosen = nullptr;
  mImpl->menuDone = false;
  // The point counts from the window's bottom left. With the window at (100, 50), scale 2 and
  // height 400, the point (30, 380) opens the menu at (160, 90).
  mImpl->menuWindow = SDL_CreateWindow("", ox + int(at.x * scale), oy + int((height - at.y) * scale), kMenuWidth,
                                       rows * kRowHeight,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!mImpl->menuWindow) return nullptr;
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  while (!mImpl->menuDone && ClockNanoseconds() < mDeadline) {
    // Fetched on each turn, because resizing the pop-up for a submenu invalidates the earlier
    // surface. Redrawing each turn also makes the new level appear without any further signal.
    if (SDL_Surface* s = SDL_GetWindowSurface(mImpl->menuWindow)) {
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 40, 40, 48));
      for (int64_t i = 0; i < mImpl->menuShown->numberOfItems(); ++i) {
        NSMenuItem* item = mImpl->menuShown->itemAtIndex(i);
        const int y = int(i) * kRowHeight;
        if (item->isSeparatorItem()) {
          SDL_Rect line{4, y + kRowHeight / 2, kMenuWidth - 8, 1};
          SDL_FillRect(s, &line, SDL_MapRGB(s->format, 110, 110, 120));
          continue;
        }
        const Uint8 v = item->isEnabled() ? 230 : 120;
        std::string title = (item->state() == NSOnState ? "\xE2\x9C\x93 " : "   ") +
                            std::string(item->indentationLevel() > 0 ? "    " : "") + item->title() +
                            (item->submenu() ? "  \xE2\x96\xB8" : "");
        mImpl->text(s, title, 6, y + 2, SDL_Color{v, v, v, 255});
      }
      SDL_UpdateWindowSurface(mImpl->menuWindow);
    }
    loop->runOnce(NSEventTrackingRunLoopMode, ClockNanoseconds() + 20'000'000);
  }
  SDL_DestroyWindow(mImpl->menuWindow);
  // Pump sends input to the menu as long as this is set, so it is cleared together with the
  // window.
  mImpl->menuWindow = nullptr;
  return mImpl->menuChosen;
}

int SdlBackend::AskAlert(const PlatformAlert& alert) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  // The button ids are the platform's answer codes, so the pressed id can be returned as it is.
  buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kPlatformAlertDefault,
                     alert.defaultButton.empty() ? "OK" : alert.defaultButton.c_str()});
  if (!alert.alternateButton.empty()) buttons.push_back({0, kPlatformAlertAlternate, alert.alternateButton.c_str()});
  if (!alert.otherButton.empty()) buttons.push_back({0, kPlatformAlertOther, alert.otherButton.c_str()});
  SDL_Window* parent = mImpl->windows.empty() ? nullptr : mImpl->windows.begin()->second;
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, parent, alert.header.c_str(), alert.message.c_str(),
                                int(buttons.size()), buttons.data(), nullptr};
  int pressed = -1;
  // A failed box and one closed without a button both count as a cancel.
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return kPlatformAlertCancel;
  return pressed;
}

bool SdlBackend::AskFile(const PlatformFilePanel& panel, std::string* path) {
  NSWindow* w = mImpl->windows.empty() ? nullptr : mImpl->windows.begin()->first;
  if (!w) return false;
  mImpl->panelOpen = true;
  mImpl->panelDone = mImpl->panelOk = false;
  mImpl->panelPrompt = panel.save ? "Save as: " : "Open: ";
  // The suggestion can be edited: "/tmp" and "a.wav" start as "/tmp/a.wav", and an empty name
  // leaves "/tmp/" to complete.
  mImpl->panelText = panel.directory.empty() ? panel.defaultName : panel.directory + "/" + panel.defaultName;
  mImpl->panelWindow = w;
  SDL_StartTextInput();
  WindowDisplayed(w);
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  while (!mImpl->panelDone && ClockNanoseconds() < mDeadline)
    loop->runOnce(NSModalPanelRunLoopMode, ClockNanoseconds() + 20'000'000);
  SDL_StopTextInput();
  // Cleared before the redraw is asked for, so that the strip is not painted again.
  mImpl->panelOpen = false;
  w->contentView() ? w->contentView()->setNeedsDisplay(true) : void();
  if (!mImpl->panelOk || mImpl->panelText.empty()) return false;
  *path = mImpl->panelText;
  return true;
}

// Leaves the field open. ServiceTextField then keeps it as mEditingField, Pump feeds it text and
// keys, and Return, Tab or Escape ends it.
bool SdlBackend::AskText(NSTextField*) {
  SDL_StartTextInput();
  return true;
}

bool SdlBackend::Launch(const std::string& url) {
  // An argument vector, never a shell: the URL cannot become a command.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  mImpl->children.push_back(pid);
  return true;
}

// --- clipboard and pointer ---

bool SdlBackend::ReadPasteboard(std::string* text) {
  if (!SDL_HasClipboardText()) return false;
  char* s = SDL_GetClipboardText();
  if (!s) return false;
  *text = s;
  // SDL allocated this text for the caller, so it goes back through SDL_free once copied.
  SDL_free(s);
  return true;
}

void SdlBackend::WritePasteboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

bool SdlBackend::SetCursorHidden(bool hidden) { return SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE) >= 0; }

// Uses SDL's global coordinates unflipped, as CursorPosition does, so a position read there can be
// set back here.
bool SdlBackend::MoveCursor(NSPoint p) { return SDL_WarpMouseGlobal(int(p.x), int(p.y)) == 0; }

NSPoint SdlBackend::CursorPosition() {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return NSMakePoint(x, y);
}

double SdlBackend::MainDisplayHeight() {
  SDL_DisplayMode mode{};
  return SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.h : 1080.0;
}

}  // namespace vhost
