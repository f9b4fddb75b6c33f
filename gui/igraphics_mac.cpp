/*
 * Ties the drawing surface to a Cocoa view: it opens and closes the view, copies the system bitmap
 * into the current graphics context, and hands menus, text fields and tooltips to the view in view
 * coordinates. Without an open view these requests open nothing. The view and this object point at
 * each other, so closing clears both links before the view is removed.
 */
#include "gui/igraphics_mac.h"

#include "gui/editor_view.h"
#include "platform/ns_services.h"
#include "platform/system.h"
#include "raster/pix_sysbitmap.h"

IGraphicsMac::IGraphicsMac(IEffectBase* plug, int32_t width, int32_t height, int32_t fps, const char* bundleID)
    : IGraphicsSurface(plug, width, height, fps), mDensityBuffer(4096) {
  NSApplicationLoad();
  mBundleID.Set(bundleID ? bundleID : "");
}

// The view keeps a raw pointer to this object, so it is detached before the members and then the
// base class's controls and bitmap are destroyed.
IGraphicsMac::~IGraphicsMac() {
  CloseEditorView();
  if (mColourSpace) CGColorSpaceRelease(mColourSpace);
  mColourSpace = nullptr;
}

NSRect IGraphicsMac::ToViewRect(const IRECT& r, int32_t height) {
  return NSMakeRect(r.L, height - r.B - 1, r.R - r.L + 1, r.B - r.T + 1);
}

// Flips the vertical axis, since view rectangles are measured from the bottom. With height 100, a
// view rectangle at (10, 20) sized 30 x 40 gives L 10, T 100 - 20 - 40 = 40, R 40, B 80.
IRECT IGraphicsMac::FromViewRect(const NSRect& r, int32_t height) {
  const int32_t x = PixelInt(r.origin.x), y = PixelInt(r.origin.y);
  const int32_t w = PixelInt(r.size.width), h = PixelInt(r.size.height);
  return IRECT(x, height - y - h, x + w, height - y);
}

NSView* IGraphicsMac::OpenEditorView(NSView* parent) {
  CloseEditorView();
  auto* view = new IGraphicsCocoa_vVellumtide_au(this);
  mView = view;
  if (parent) {
    parent->addSubview(view);
    view->release();
  } else {
    // The host takes the view over (puts it into its window) before the
    // current autorelease pool drains.
    view->autorelease();
  }
  RefreshTooltips();
  return view;
}

void IGraphicsMac::CloseEditorView() {
  IGraphicsCocoa_vVellumtide_au* view = mView;
  if (!view) return;
  view->retain();  // the timer's reference may be the last
  view->removeAllToolTips();
  view->killTimer();
  // Cleared before the view is removed, so a nested close during the removal finds no view and
  // returns at once.
  mView = nullptr;
  if (view->mGraphics) {
    view->mGraphics = nullptr;
    view->removeFromSuperview();
  }
  view->release();
}

void IGraphicsMac::FinishTextEntry() {
  if (mView) mView->endUserInput();
}

void IGraphicsMac::ResizeEditor(int32_t width, int32_t height) {
  // The base resize deletes every control, so a call with an unchanged size has to stop here to
  // keep them.
  if (width == mWidth && height == mHeight) return;
  IGraphicsSurface::ResizeEditor(width, height);
  if (mView) mView->setFrameSize(NSMakeSize(width, height));
}

bool IGraphicsMac::PresentFrame(const IRECT*) {
  if (!mView) return false;
  NSGraphicsContext* gc = NSGraphicsContext::currentContext();
  CGContextRef context = gc ? gc->graphicsPort() : nullptr;
  if (!context) return false;
  if (!mColourSpace) {
    SInt32 version = 0;
    // If the query fails, 0x1040 falls below the test for 0x1070, so the device RGB space is used.
    if (Gestalt(gestaltSystemVersion, &version) != 0) version = 0x1040;
    if (version >= 0x1070) mColourSpace = CGDisplayCopyColorSpace(CGMainDisplayID());
    if (!mColourSpace) mColourSpace = CGColorSpaceCreateDeviceRGB();
  }
  PIX_SysBitmap* bitmap = mDrawBitmap;
  if (!bitmap || !bitmap->PixelData()) return true;
  const int64_t w = bitmap->PixelWidth(), h = bitmap->PixelHeight();
  const void* pixels = bitmap->PixelData();
  int64_t width = w, height = h, rowBytes = int64_t(bitmap->RowStride()) * 4;
  if (CGContextConvertSizeToDeviceSpace(context, NSMakeSize(1, 1)).width > 1.9) {
    // A high-density display: each pixel becomes a 2 x 2 block, so the
    // image lands one source pixel per four device pixels.
    const int64_t stride2 = (2 * w + 3) & ~int64_t(3);
    // Each source row becomes two rows of stride2 four-byte pixels, hence the 8; the extra 32
    // bytes leave room to align the start. For 301 x 200, stride2 is 604 and the size 966432. If
    // the buffer cannot be had, the undoubled pixels are drawn.
    const int64_t bytes = h * stride2 * 8 + 32;
    if (bytes <= INT32_MAX && mDensityBuffer.SetByteSize(bytes, false) && mDensityBuffer.Size() == bytes) {
      auto start = (reinterpret_cast<uintptr_t>(mDensityBuffer.Data()) + 31) & ~uintptr_t(31);
      auto* out = reinterpret_cast<uint32_t*>(start);
      const auto* in = static_cast<const uint32_t*>(pixels);
      const int64_t stride = bitmap->RowStride();
      for (int64_t y = 0; y < h; ++y) {
        uint32_t* row0 = out + (2 * y) * stride2;
        uint32_t* row1 = row0 + stride2;
        for (int64_t x = 0; x < w; ++x) {
          const uint32_t p = in[y * stride + x];
          row0[2 * x] = row0[2 * x + 1] = row1[2 * x] = row1[2 * x + 1] = p;
        }
      }
      pixels = out;
      width = 2 * w;
      height = 2 * h;
      rowBytes = stride2 * 4;
    }
  }
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, size_t(height * rowBytes), nullptr);
  CGImageRef image = CGImageCreate(size_t(width), size_t(height), 8, 32, size_t(rowBytes), mColourSpace,
                                   kCGImageAlphaNoneSkipFirst, provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (!image) return true;
  // The target stays w x h even for the doubled image, which so covers the same area at twice the
  // density.
  CGContextDrawImage(context, NSMakeRect(0, 0, double(w), double(h)), image);
  CGImageRelease(image);
  return true;
}

bool IGraphicsMac::MeasureTextBox(IText* style, const char* text, IRECT* rect) {
  NSAutoreleasePool pool;
  return DrawTextBox(style, text, rect, true);
}

IPopupMenu* IGraphicsMac::RunPopupMenu(IPopupMenu* menu, const IRECT* rect) {
  // Comes before the checks, so the capture ends even when no menu can open.
  ReleaseMouseCapture();
  if (!mView || !menu || !rect) return nullptr;
  // An inverted rectangle (right of left or bottom above top) is taken as
  // the rectangle it spans.
  const IRECT r(std::min(rect->L, rect->R), std::min(rect->T, rect->B), std::max(rect->L, rect->R),
                std::max(rect->T, rect->B));
  return mView->createIPopupMenu(menu, ToViewRect(r, mHeight));
}

void IGraphicsMac::OpenTextEntry(IGuiControl* control, const IText* style, const IRECT* rect, const char* text,
                                 IParam* param) {
  if (!mView || !rect) return;
  mView->createTextEntry(control, param, style, text, ToViewRect(*rect, mHeight));
}

void IGraphicsMac::RefreshTooltips() {
  if (!mView || !mEnableTooltips) return;
  NSAutoreleasePool pool;
  mView->removeAllToolTips();
  for (int32_t i = 0; i < NControls(); ++i) {
    IGuiControl* c = GetControl(i);
    if (!c->mHidden && !c->mTargetRECT.Empty()) mView->registerToolTip(&c->mTargetRECT);
  }
}
