#pragma once
// The process-wide caches of the toolkit: decoded images by resource id and
// raster fonts by (size, orientation, style, font name). Editors of several
// plug-in instances may be built on several threads at once, so each cache
// has its own mutex. Both live until process exit; the fonts are released
// before the images.
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/kit_typedbuf.h"

class PIX_IBitmap;
class PIX_CachedFont;

struct BitmapCacheEntry {
  int32_t id;
  PIX_IBitmap* bitmap;  // owned
};

struct FontCacheEntry {
  int32_t size;
  int32_t orientation;
  int32_t style;
  char fontName[36];
  PIX_CachedFont* font;  // owned
};

struct ToolkitCaches {
  ToolkitCaches();
  ~ToolkitCaches();
  ToolkitCaches(const ToolkitCaches&) = delete;
  ToolkitCaches& operator=(const ToolkitCaches&) = delete;

  std::mutex bitmapLock;
  KIT_PtrList<BitmapCacheEntry> bitmaps;
  std::mutex fontLock;
  KIT_PtrList<FontCacheEntry> fonts;

  static ToolkitCaches& Get();
};
