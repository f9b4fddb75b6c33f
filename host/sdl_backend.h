#pragma once
// The live backend: each window of the platform is an SDL window of its
// backing size (points x scale); mouse, double clicks, drags, the wheel,
// modifiers and keys become platform events. It runs in real time and
// timers keep firing while a menu or panel runs its nested loop. Menus are
// a clickable list in a borderless pop-up, text entry and file panels an
// inline field fed by SDL text input, alerts SDL's message box; links go
// to xdg-open through an argument vector; the clipboard is SDL's. Queued
// script answers are used before any interactive prompt.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/scripted_backend.h"

namespace vhost {

class SdlBackend : public ScriptedBackend {
 public:
  // Null with the reason when there is no display.
  static std::unique_ptr<SdlBackend> Create(std::ostream& log, std::string* error);
  ~SdlBackend() override;

  void WaitForEvents(int64_t deadlineNs, const char* mode) override;
  void WindowOpened(NSWindow* window) override;
  void WindowDisplayed(NSWindow* window) override;
  void WindowClosed(NSWindow* window) override;
  bool ReadPasteboard(std::string* text) override;
  void WritePasteboard(const std::string& text) override;
  bool SetCursorHidden(bool hidden) override;
  bool MoveCursor(NSPoint position) override;
  NSPoint CursorPosition() override;
  double MainDisplayHeight() override;

  // Script input, sent as the user's would be: SDL events in window pixels.
  struct Mods {
    bool shift = false, ctrl = false, alt = false, cmd = false;
  };
  void PushButton(bool down, bool right, int x, int y, int clicks, const Mods& mods);
  void PushMotion(int x, int y, bool left, bool right, const Mods& mods);
  void PushWheel(int x, int y, double dy);
  void PushKey(const std::string& name);
  // Translates every queued event now.
  void Pump();

  bool QuitRequested() const { return mQuit; }
  // Interactive prompts give up at this time (the run's end).
  void SetDeadline(int64_t ns) { mDeadline = ns; }

 protected:
  NSMenuItem* AskMenu(NSMenu* menu, NSPoint locationInWindow, NSWindow* window) override;
  int AskAlert(const PlatformAlert& alert) override;
  bool AskFile(const PlatformFilePanel& panel, std::string* path) override;
  bool AskText(NSTextField* field) override;
  bool Launch(const std::string& url) override;

 private:
  struct Impl;
  SdlBackend(std::ostream& log);
  std::unique_ptr<Impl> mImpl;
  bool mQuit = false;
  int64_t mDeadline = INT64_MAX;
};

}  // namespace vhost
