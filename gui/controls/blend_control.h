#pragma once
// The colour mixin of the plug-in's own controls and the drawing rules they
// share. The colour in use is read through one level of indirection: a
// control either follows a theme colour pointer (its colour reference holds
// that pointer's address) or a colour of its own, so a theme change
// recolours every control at its next redraw without touching it.
#include <cmath>
#include <cstdint>

#include "gui/irect.h"
#include "shared/bitmap_descriptor.h"
#include "shared/ichannel_blend.h"
#include "shared/framework_colours.h"
#include "shared/icolor.h"

class IGraphicsSurface;

struct IBlendControl {
  IColor mOverlayColour{255, 0, 0, 0};
  ColourPointer mOwnColour = nullptr;
  ColourRef mColourRef = DefaultColourRef;
  bool mRingAsCircle = true;
  int32_t mRingMargin = 0;

  // The colour the reference leads to; opaque black when the pointer it
  // names is unset.
  IColor ColourInUse() const {
    const IColor* c = mColourRef ? *mColourRef : nullptr;
    return c ? *c : FrameworkColours.black;
  }
  bool ColourIsAllZero() const {
    const IColor c = ColourInUse();
    return c.A == 0 && c.R == 0 && c.G == 0 && c.B == 0;
  }
};

// Rounded to the nearest integer, halves away from zero.
inline double Nearest(double x) { return std::round(x); }

// The colour with each of R, G, B multiplied and held to 0..255.
IColor ScaleRGB(const IColor& c, double factor);

// The film-strip rule: the source offset along the strip of a bitmap of
// N frames for position p (frame trunc(p), counted from 0); offsets of the
// first frame and of strips of fewer than two frames are 0.
int32_t FilmstripOffset(const BitmapDescriptor& bitmap, double p);

// Draws the film-strip frame for position p into rect with the blend.
void DrawFilmstripFrame(IGraphicsSurface* surface, const BitmapDescriptor& bitmap, double p, const IRECT& rect,
                        const IChannelBlend& blend);

// The tint overlay: the colour multiplied over rect (alpha 1.0, the colour's
// own alpha weighting it).
void DrawTintOverlay(IGraphicsSurface* surface, const IRECT& rect, const IColor& colour);
