// The surface's image helpers: the process-wide bitmap cache, frame blits
// clipped to the area being redrawn, and filled rounded boxes.
#include "gui/igraphics_surface.h"
#include "gui/toolkit_caches.h"
#include "gui/raster_calls.h"
#include "raster/emu_context.h"

uint32_t ColourToPixel(const IColor& c) { return PIX_MakePixel(c.A, c.R, c.G, c.B); }

int32_t BlendMode(int32_t method) {
  switch (method) {
    case 1: return Copy;
    case 2: return Add | BlendUseAlpha;
    case 3: return Dodge | BlendUseAlpha;
    case 4: return Multiply | BlendUseAlpha;
    default: return Copy | BlendUseAlpha;
  }
}

ToolkitCaches::ToolkitCaches() {
  // The raster library's exit handlers are registered first, so that they
  // run after these caches are gone (fonts release objects into its pools).
  EmuInstallExitHandlers();
}

ToolkitCaches::~ToolkitCaches() {
  fonts.RemoveAllItems(true, [](FontCacheEntry* e) {
    delete e->font;
    delete e;
  });
  fonts.FreeBlock();
  bitmaps.RemoveAllItems(true, [](BitmapCacheEntry* e) {
    delete e->bitmap;
    delete e;
  });
  bitmaps.FreeBlock();
}

ToolkitCaches& ToolkitCaches::Get() {
  static ToolkitCaches caches;
  return caches;
}

namespace {
// Built at load time, with the raster library's handlers registered before.
const bool kCachesBuilt = (ToolkitCaches::Get(), true);
}  // namespace

BitmapDescriptor IGraphicsSurface::FetchBitmap(int32_t id, const char* name, int32_t frames) {
  ToolkitCaches& caches = ToolkitCaches::Get();
  std::lock_guard<std::mutex> lock(caches.bitmapLock);
  PIX_IBitmap* bitmap = nullptr;
  for (int32_t i = 0; i < caches.bitmaps.Count(); ++i) {
    BitmapCacheEntry* e = caches.bitmaps.Get(i);
    if (e->id == id) {
      bitmap = e->bitmap;
      break;
    }
  }
  if (!bitmap) {
    bitmap = LoadPlatformBitmap(id, name);
    // A missing image is not remembered: it gives an empty picture now and
    // is looked for again by the next request.
    if (!bitmap) return BitmapDescriptor{nullptr, 0, 0, frames, false};
    auto* entry = new BitmapCacheEntry{id, bitmap};
    if (!caches.bitmaps.Add(entry)) delete entry;  // still usable, loaded again next time
  }
  return BitmapDescriptor{bitmap, bitmap->PixelWidth(), bitmap->PixelHeight(), frames, false};
}

bool IGraphicsSurface::DrawBitmapFrame(const BitmapDescriptor* image, const IRECT* dest, int32_t srcX, int32_t srcY,
                                       const IChannelBlend* blend) {
  if (!image || !dest) return true;
  const IRECT t = dest->Meets(mDrawRECT) ? dest->Intersect(mDrawRECT) : IRECT();
  if (t.Empty() || !image->bitmap || !mDrawBitmap) return true;
  const int32_t sx = srcX + (t.L - dest->L), sy = srcY + (t.T - dest->T);
  PIX_DrawBitmap(mDrawBitmap, image->bitmap, t.L, t.T, sx, sy, t.W(), t.H(), blend ? blend->weight : 1.0f,
                 blend ? BlendMode(blend->method) : (Copy | BlendUseAlpha));
  return true;
}

void IGraphicsSurface::PaintRoundedBox(const IColor* colour, const IRECT* r, const IChannelBlend* blend,
                                       int32_t radius) {
  if (!colour || !r || !mDrawBitmap) return;
  const RasterPixel pixel = ColourToPixel(*colour);
  const float alpha = blend ? blend->weight : 1.0f;
  const int32_t mode = blend ? BlendMode(blend->method) : (Copy | BlendUseAlpha);
  const int32_t w = r->W(), h = r->H(), rad = radius;
  PIX_SolidRect(mDrawBitmap, r->L + rad, r->T, w - 2 * rad, h, pixel, alpha, mode);
  PIX_SolidRect(mDrawBitmap, r->L, r->T + rad, rad, h - 2 * rad, pixel, alpha, mode);
  PIX_SolidRect(mDrawBitmap, r->R - rad, r->T + rad, rad, h - 2 * rad, pixel, alpha, mode);
  const float fr = float(rad);
  PIX_SolidCircle(mDrawBitmap, float(r->L + rad), float(r->T + rad), fr, pixel, alpha, mode, true);
  PIX_SolidCircle(mDrawBitmap, float(r->R - rad - 1), float(r->B - rad - 1), fr, pixel, alpha, mode, true);
  PIX_SolidCircle(mDrawBitmap, float(r->R - rad - 1), float(r->T + rad), fr, pixel, alpha, mode, true);
  PIX_SolidCircle(mDrawBitmap, float(r->L + rad), float(r->B - rad - 1), fr, pixel, alpha, mode, true);
}
