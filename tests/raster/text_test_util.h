#pragma once
// Text tests draw with the box-glyph engine, whose metrics are fixed per
// size: ascent 0.75, descent 0.25, leading 0.125 and advance 0.6 of the
// point size; each visible character inks 0.1 .. 0.5 of the size right of
// its pen, from 0.7 of the size above the baseline down to the baseline.
#include <gtest/gtest.h>

#include "raster/emu_context.h"
#include "raster/text_engine.h"

namespace rt {

class BoxEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { EmuUseTextEngine(TextEngineKind::BoxGlyph); }
  void TearDown() override { EmuUseTextEngine(TextEngineKind::FreeType); }
};

// A font object (kind 3) over a face of the current engine; antialias as the
// object's byte (0 leaves the context's setting).
inline EmuObject* FontObject(const char* name, double size, uint8_t antialias = 0) {
  EmuObject* o = EmuCreateObject(EmuKindFont);
  o->font = EmuCreateFontWithName(name, size);
  o->antialias = antialias;
  return o;
}

}  // namespace rt
