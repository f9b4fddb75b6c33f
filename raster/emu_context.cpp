/*
 * Keeps drawing contexts, each with its own bitmap, and the reference-counted pens, brushes and
 * other objects bound to them. Released records of both types go back to two mutex-guarded free
 * lists, from which the create functions take before they turn to the heap. A record on a list has
 * its pooled flag set, and the context and object functions ignore such a record. Creating a
 * context or an object also registers the exit handlers that later empty and close the lists.
 */
#include "raster/emu_context.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/system.h"
#include "raster/emu_font_cache.h"
#include "raster/text_engine.h"

namespace {

// Constant-initialised, so it exists before any static constructor runs and
// is never torn down while late releases may still come.
std::recursive_mutex gPoolMutex;
// Each list is chained through poolLink and its count equals its length, so head and count change
// together under gPoolMutex.
EmuContext* gContextPool = nullptr;
int gContextCount = 0;
EmuObject* gObjectPool = nullptr;
int gObjectCount = 0;
// After EmuFreePools released records are freed at once instead of pooled.
bool gPoolsClosed = false;

// Two stock objects the library keeps for itself; never released.
EmuObject gStockObjects[2] = {
    {EmuKindPen, 0, nullptr, -1, nullptr, 0.0f, 0, nullptr, nullptr, 0},
    {EmuKindBrush, 0, nullptr, -1, nullptr, 0.0f, 0, nullptr, nullptr, 0},
};

bool IsStock(const EmuObject* o) { return o == &gStockObjects[0] || o == &gStockObjects[1]; }

// The kind-code test comes before any field is read, because a kind code is a small integer in a
// pointer's place and not an address.
bool ValidRecord(const EmuObject* o, int kind) {
  return o && !EmuIsKindCode(o) && !o->pooled && o->kind == kind;
}

constexpr int64_t kMaxContextBytes = INT32_MAX;

// Contexts and objects are pooled alike: a cleared record taken from the
// pool (null when it is empty) ...
template <class T>
T* TakePooled(T*& pool, int& count) {
  T* record = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gPoolMutex);
    if (pool) {
      record = pool;
      pool = record->poolLink;
      --count;
    }
  }
  // Clearing also wipes poolLink and the pooled flag. It needs no lock, since the record is
  // already off the list.
  if (record) std::memset(static_cast<void*>(record), 0, sizeof *record);
  return record;
}

// ... and a released record cleared and put back, or freed when the pool is
// full or already closed.
template <class T>
void ReturnToPool(T* record, T*& pool, int& count, int max) {
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  std::lock_guard<std::recursive_mutex> lock(gPoolMutex);
  if (gPoolsClosed || count >= max) {
    delete record;
    return;
  }
  record->pooled = 1;
  record->poolLink = pool;
  pool = record;
  ++count;
}

template <class T>
void FreePool(T*& pool) {
  // The link is read before the record that holds it is deleted. The caller holds gPoolMutex.
  while (pool) {
    T* next = pool->poolLink;
    delete pool;
    pool = next;
  }
}

}  // namespace

EmuColorSpace EmuProcessColorSpace() {
  static std::once_flag once;
  static EmuColorSpace space = EmuDeviceRgbColorSpace;
  std::call_once(once, [] {
    // Newer systems draw in the main display's colour space.
    SInt32 version = 0;
    // Gestalt packs the version as hex digits, so 0x106F is the top of 10.6 and 10.7.0 (0x1070) is
    // the first to pass. If the query fails, device RGB stays.
    if (Gestalt(gestaltSystemVersion, &version) == 0 && version > 0x106F) space = EmuDisplayColorSpace;
  });
  return space;
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000 gives 1.0, about
// 0.502 and 0. Higher bits are ignored and alpha is 1. The caller owns the result, which is null
// when memory runs out.
EmuColor* EmuCreateCgColor(int rgb) {
  auto* c = new (std::nothrow) EmuColor;
  if (!c) return nullptr;
  c->red = float((rgb >> 16 & 255) / 255.0);
  c->green = float((rgb >> 8 & 255) / 255.0);
  c->blue = float((rgb & 255) / 255.0);
  c->alpha = 1.0f;
  c->space = EmuProcessColorSpace();
  return c;
}

void EmuReleaseColor(EmuColor* colour) { delete colour; }

EmuContext* EmuCreateBitmapContext(int width, int height) {
  EmuInstallExitHandlers();
  if (width < 1 || height < 1 || int64_t(width) * 4 * height > kMaxContextBytes) return nullptr;
  // The 63 spare bytes leave room for EmuContextPixels to round the start up to a multiple of 64.
  // The pixels start as zero.
  void* buffer = std::calloc(size_t(width) * 4 * size_t(height) + 63, 1);
  if (!buffer) return nullptr;
  EmuProcessColorSpace();
  EmuContext* ctx = TakePooled(gContextPool, gContextCount);
  if (!ctx) ctx = new (std::nothrow) EmuContext{};
  if (!ctx) {
    std::free(buffer);
    return nullptr;
  }
  ctx->buffer = static_cast<RasterPixel*>(buffer);
  ctx->width = width;
  ctx->height = height;
  ctx->antialias = 1;
  ctx->platformTextColor = EmuCreateCgColor(0);
  return ctx;
}

void EmuReleaseContext(EmuContext* ctx) {
  if (!ctx || ctx->pooled) return;
  std::free(ctx->buffer);
  EmuReleaseColor(ctx->platformTextColor);
  ReturnToPool(ctx, gContextPool, gContextCount, kEmuContextPoolMax);
}

RasterPixel* EmuContextPixels(EmuContext* ctx) {
  if (!ctx || ctx->pooled || !ctx->buffer) return nullptr;
  // An address ending in 0x10 moves up 48 bytes to one ending in 0x40. ctx->buffer keeps the
  // unrounded address, the only one that may be freed.
  return reinterpret_cast<RasterPixel*>((reinterpret_cast<uintptr_t>(ctx->buffer) + 63) & ~uintptr_t(63));
}

void EmuAssignTextColor(EmuContext* ctx, int rgb) {
  if (!ctx || ctx->pooled) return;
  ctx->textColor = rgb;
  EmuReleaseColor(ctx->platformTextColor);
  ctx->platformTextColor = EmuCreateCgColor(rgb);
}

void EmuAssignBackColor(EmuContext* ctx, int rgb) {
  if (ctx && !ctx->pooled) ctx->backColor = rgb;
}

void EmuAssignBackMode(EmuContext* ctx, int mode) {
  if (ctx && !ctx->pooled) ctx->backMode = mode;
}

// Returns what was bound before, or the kind code when the slot held no valid record, so passing
// the result back restores the slot. A kind code as input empties its slot. The context takes no
// reference.
EmuObject* EmuBindObject(EmuContext* ctx, EmuObject* what) {
  if (!ctx || ctx->pooled) return nullptr;
  if (EmuIsKindCode(what)) {
    const int kind = int(reinterpret_cast<intptr_t>(what));
    if (kind < 1 || kind > 3) return nullptr;
    EmuObject*& slot = ctx->selected[kind - 1];
    EmuObject* prev = ValidRecord(slot, kind) ? slot : what;
    slot = nullptr;
    return prev;
  }
  if (what->pooled || what->kind < 1 || what->kind > 3) return nullptr;
  EmuObject*& slot = ctx->selected[what->kind - 1];
  if (slot == what) return what;
  EmuObject* prev = ValidRecord(slot, what->kind) ? slot : EmuKindCode(what->kind);
  slot = what;
  return prev;
}

EmuObject* EmuCreateObject(int kind) {
  EmuInstallExitHandlers();
  EmuObject* obj = TakePooled(gObjectPool, gObjectCount);
  if (!obj) obj = new (std::nothrow) EmuObject{};
  if (obj) obj->kind = kind;
  return obj;
}

void EmuReleaseObject(EmuObject* obj) {
  if (!obj || EmuIsKindCode(obj) || IsStock(obj) || obj->pooled) return;
  // extraRefs counts the owners beyond the first: at 2, two releases only lower it and the third
  // goes on to free the record.
  if (obj->extraRefs-- > 0) return;
  if (obj->kind < 1 || obj->kind > 4) return;
  if ((obj->kind == 1 || obj->kind == 2) && obj->ownership < 0) return;
  EmuReleaseColor(obj->colour);
  EmuReleaseFont(obj->font);
  if (obj->ownership) delete obj->platformObject;
  ReturnToPool(obj, gObjectPool, gObjectCount, kEmuObjectPoolMax);
}

int EmuPooledContextCount() {
  std::lock_guard<std::recursive_mutex> lock(gPoolMutex);
  return gContextCount;
}

int EmuPooledObjectCount() {
  std::lock_guard<std::recursive_mutex> lock(gPoolMutex);
  return gObjectCount;
}

void EmuFreePools() {
  {
    std::lock_guard<std::recursive_mutex> lock(gPoolMutex);
    FreePool(gContextPool);
    FreePool(gObjectPool);
    gContextCount = gObjectCount = 0;
    gPoolsClosed = true;
  }
  // The text engines go last: every font object has been released by now.
  TextEnginesShutdown();
}

void EmuInstallExitHandlers() {
  static std::once_flag once;
  // Exit handlers run in reverse order of registration: the font cache goes first, then its mutex,
  // then the pools.
  std::call_once(once, [] {
    std::atexit(EmuFreePools);
    std::atexit(EmuDestroyCacheMutex);
    std::atexit(EmuFontCacheDestroy);
  });
}
