// Engine selection and the font objects that tie a face to a point size.
#include "raster/text_engine.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "raster/emu_context.h"
#include "raster/text_engines.h"

namespace {

std::atomic<TextEngineKind> gCurrentKind{TextEngineKind::FreeType};

// The first EmuFallbackFont call for an engine fills fallback through fallbackOnce, and later
// calls read what it left. A once_flag can be neither copied nor moved, so slots are built in
// place and handed out by reference.
struct EngineSlot {
  TextEngine* engine;
  std::once_flag fallbackOnce;
  EmuFont* fallback = nullptr;
};

EngineSlot& SlotOf(TextEngineKind kind) {
  static EngineSlot slots[2] = {{FreeTypeTextEngine(), {}, nullptr}, {BoxGlyphTextEngine(), {}, nullptr}};
  return slots[kind == TextEngineKind::BoxGlyph ? 1 : 0];
}

// Live fonts and whether the engines are waiting for the last one to go.
std::mutex gFontsLock;
int gLiveFonts = 0;
bool gShutdownPending = false;

void ShutdownEngines() {
  FreeTypeTextEngine()->Shutdown();
  BoxGlyphTextEngine()->Shutdown();
}

EmuFont* MakeFont(TextEngine* engine, TextFace* face, double pointSize) {
  // Accepting a null face lets callers pass on the result of Resolve unchecked. A new font starts
  // with one reference, which belongs to the caller, and counts as live only once its allocation
  // has succeeded.
  if (!face) return nullptr;
  auto* f = new (std::nothrow) EmuFont{engine, face, pointSize, 1};
  if (f) {
    std::lock_guard<std::mutex> lock(gFontsLock);
    ++gLiveFonts;
  }
  return f;
}

}  // namespace

void EmuUseTextEngine(TextEngineKind kind) { gCurrentKind.store(kind); }
TextEngineKind EmuCurrentTextEngineKind() { return gCurrentKind.load(); }
TextEngine* EmuTextEngineOf(TextEngineKind kind) {
  // Whoever reaches an engine first also arranges for it to be shut down at exit.
  EmuInstallExitHandlers();
  return SlotOf(kind).engine;
}

EmuFont* EmuCreateFontWithName(const char* platformName, double pointSize) {
  if (!platformName || !platformName[0]) return nullptr;
  TextEngine* e = EmuTextEngineOf(EmuCurrentTextEngineKind());
  return MakeFont(e, e->Resolve(platformName, nullptr), pointSize);
}

EmuFont* EmuCreateLabelFont(double pointSize) {
  TextEngine* e = EmuTextEngineOf(EmuCurrentTextEngineKind());
  return MakeFont(e, e->Resolve(nullptr, nullptr), pointSize);
}

EmuFont* EmuRetainFont(EmuFont* font) {
  if (font) {
    std::lock_guard<std::mutex> lock(gFontsLock);
    ++font->refs;
  }
  return font;
}

void EmuReleaseFont(EmuFont* font) {
  if (!font) return;
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(gFontsLock);
    if (--font->refs > 0) return;
    // Decided under the lock so that a single release sees the count reach 0; the delete and the
    // engine shutdown run after the lock is dropped.
    last = --gLiveFonts == 0 && gShutdownPending;
  }
  delete font;
  if (last) ShutdownEngines();
}

bool EmuResolveFontName(const char* name, char* out, size_t size) {
  if (!name || !out || size == 0) return false;
  std::string faceName;
  // The terminator needs a byte too: an 8-character name fits in 9 bytes but not in 8.
  if (!EmuTextEngineOf(EmuCurrentTextEngineKind())->Resolve(name, &faceName) || faceName.size() >= size) return false;
  std::memcpy(out, faceName.c_str(), faceName.size() + 1);
  return true;
}

EmuFont* EmuFallbackFont() {
  EngineSlot& slot = SlotOf(EmuCurrentTextEngineKind());
  std::call_once(slot.fallbackOnce, [&slot] {
    slot.fallback = MakeFont(slot.engine, slot.engine->Resolve(nullptr, nullptr), 10.0);
  });
  return slot.fallback;
}

void TextEnginesShutdown() {
  for (TextEngineKind k : {TextEngineKind::FreeType, TextEngineKind::BoxGlyph}) {
    EngineSlot& slot = SlotOf(k);
    // Must come before gFontsLock is taken below, because EmuReleaseFont locks that non-recursive
    // mutex itself.
    EmuReleaseFont(slot.fallback);
    slot.fallback = nullptr;
  }
  bool now;
  {
    std::lock_guard<std::mutex> lock(gFontsLock);
    now = gLiveFonts == 0;
    // With two other fonts still alive the flag is set; the first release leaves the count at 1,
    // the second brings it to 0 and shuts the engines down.
    gShutdownPending = !now;
  }
  if (now) ShutdownEngines();
}
