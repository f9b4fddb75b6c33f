// Raster operations on an editor-sized bitmap (1240 x 620), each beside the
// plain baselines measured in the same run: memcpy of the same bytes and a
// simple per-pixel loop over them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/pix_area.h"
#include "raster/pix_font.h"
#include "raster/pix_line.h"
#include "raster/pix_membitmap.h"
#include "raster/pix_sysbitmap.h"
#include "raster/text_engine.h"

namespace {

// Times solid fills, bitmap blits, antialiased lines and text labels against two memory baselines.
// Each benchmark builds its bitmaps and inputs before the timed loop, so allocation and setup stay
// out of the measurement. Destinations are not restored between iterations, so blending cases work
// on their own earlier output. The pixel benchmarks report throughput per pixel, while text
// reports labels.
constexpr int kW = 1240, kH = 620;

// The stride counts pixels, not bytes, so stride times height covers the whole buffer, including
// any padding at the row ends.
std::unique_ptr<PIX_MemBitmap> Editor(RasterPixel fill) {
  auto b = std::make_unique<PIX_MemBitmap>(kW, kH, 4);
  std::fill_n(b->PixelData(), int64_t(b->RowStride()) * kH, fill);
  return b;
}

// Credits one full bitmap of pixels per iteration, so a benchmark using this must touch the whole
// area once per pass.
void SetPixels(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH); }

void Memcpy(benchmark::State& state) {
  auto a = Editor(0x11223344), b = Editor(0);
  const size_t bytes = size_t(a->RowStride()) * kH * 4;
  for (auto _ : state) {
    std::memcpy(b->PixelData(), a->PixelData(), bytes);
    // Makes the compiler treat the written pixels as observed; otherwise it could drop or merge
    // the stores across iterations.
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// The simplest blend one could write: average with a constant, pixel by pixel.
void PlainLoop(benchmark::State& state) {
  auto a = Editor(0x11223344);
  RasterPixel* p = a->PixelData();
  const int64_t n = int64_t(a->RowStride()) * kH;
  for (auto _ : state) {
    // The mask clears the bit each byte receives from its neighbour in the shift. A halved byte is
    // at most 0x7F, so adding 0x10 cannot carry. The first pass turns 0x11223344 into 0x18212932.
    for (int64_t i = 0; i < n; ++i) p[i] = ((p[i] >> 1) & 0x7F7F7F7F) + 0x10101010;
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void Fill(benchmark::State& state) {
  auto a = Editor(0x11223344);
  const float alpha = float(state.range(0)) / 256.0f;
  for (auto _ : state) {
    PIX_SolidRect(a.get(), 0, 0, kW, kH, 0xFF8040C0, alpha, Copy);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void Blit(benchmark::State& state, float alpha, int mode) {
  auto a = Editor(0x11223344), src = Editor(0x80F0A060);
  for (auto _ : state) {
    PIX_DrawBitmapRect(a.get(), src.get(), 0, 0, nullptr, alpha, mode);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void AntialiasedLines(benchmark::State& state) {
  auto a = Editor(0x11223344);
  // The fixed seed gives the same lines on every run, and the modulo keeps both ends inside the
  // bitmap.
  std::mt19937 random(7);
  std::vector<int> ends;
  for (int i = 0; i < 4000; ++i) ends.push_back(int(random() % kW)), ends.push_back(int(random() % kH));
  int64_t pixels = 0;
  // A line from (0, 0) to (10, 4) counts as max(10, 4) + 1 = 11 pixels.
  for (size_t i = 0; i + 3 < ends.size(); i += 4)
    pixels += std::max(std::abs(ends[i + 2] - ends[i]), std::abs(ends[i + 3] - ends[i + 1])) + 1;
  for (auto _ : state) {
    for (size_t i = 0; i + 3 < ends.size(); i += 4)
      PIX_StrokeLine(a.get(), ends[i], ends[i + 1], ends[i + 2], ends[i + 3], 0xFFFFFFFF, 1.0f, Copy, true);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);  // pixels along the major axis
}

// One label drawn 100 times with the installed fonts, on the platform path
// (a system bitmap, opaque colour) or the glyph path (translucent colour).
void Text(benchmark::State& state, bool glyphPath) {
  EmuUseTextEngine(TextEngineKind::FreeType);
  PIX_SysBitmap b(kW, kH);
  PIX_CachedFont font;
  char face[128] = "";
  EmuResolveFontName("Futura Bold", face, sizeof face);
  EmuObject* o = EmuCreateObject(EmuKindFont);
  o->font = EmuCreateFontWithName(face, 12);
  font.UsePlatformFont(o, 0x600);
  font.ExchangeTextColor(glyphPath ? PIX_MakePixel(220, 205, 205, 205) : 0xFFCDCDCD);
  const int flags = 0x100 | 0x4 | (glyphPath ? TextTranslucent : 0);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      // Lays the labels out ten to a row: i = 37 gives left 840, top 180, right 960, bottom 200.
      // The last cell ends at 1200 by 560, inside the bitmap.
      RasterRect r{(i % 10) * 120, (i / 10) * 60, (i % 10) * 120 + 120, (i / 10) * 60 + 20};
      font.RenderText(&b, "FEEDBACK 12.5 dB", -1, &r, flags);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100);  // labels
}

BENCHMARK(Memcpy)->Name("baseline/memcpy");
BENCHMARK(PlainLoop)->Name("baseline/per-pixel loop");
// The arguments are weights out of 256, giving alpha 1.0, 0.5 and 0.390625.
BENCHMARK(Fill)->Name("fill/weight")->Arg(256)->Arg(128)->Arg(100);
BENCHMARK_CAPTURE(Blit, alpha 1.0, 1.0f, Copy)->Name("blit/alpha 1.0");
BENCHMARK_CAPTURE(Blit, alpha 0.5, 0.5f, Copy)->Name("blit/alpha 0.5");
BENCHMARK_CAPTURE(Blit, use alpha, 1.0f, Copy | BlendUseAlpha)->Name("blit/BlendUseAlpha");
BENCHMARK(AntialiasedLines)->Name("lines/antialiased 1000");
BENCHMARK_CAPTURE(Text, platform, false)->Name("text/platform path 100 labels");
BENCHMARK_CAPTURE(Text, glyph, true)->Name("text/glyph path 100 labels");

}  // namespace
