#pragma once
// The text engine behind the drawing contexts' text: it resolves font names
// to faces, gives line metrics, measures a line and draws a line into a
// context. Two engines exist: FreeType with fontconfig (the real one), and a
// box-glyph engine with fixed metrics for exact tests.
#include <cstdint>
#include <string>

#include "raster/pix_types.h"

struct EmuContext;
// A face of one engine; each engine derives its own. Owned by the engine
// until the engines shut down.
struct TextFace {};

struct TextMetrics {
  double ascent;
  double descent;
  double leading;
};

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // A font name ("Futura", "Arial Bold", a face's own name ...) or null for
  // the system label font, to a face; faceName receives the face's own name.
  // Null when nothing can be found.
  virtual TextFace* Resolve(const char* name, std::string* faceName) = 0;
  // Each call below returns false when the engine cannot serve it.
  virtual bool Metrics(TextFace* face, double pointSize, TextMetrics* out) = 0;
  // Typographic width of one line of code points.
  virtual bool MeasureLine(TextFace* face, double pointSize, const char32_t* text, int count, double* width) = 0;
  // Draws one line with its baseline at (x, baseline) in colour 0xRRGGBB,
  // inside the context's clip when it has one, antialiased as the context
  // says. The A byte of every pixel is left as it was.
  virtual bool DrawLine(TextFace* face, double pointSize, const char32_t* text, int count, EmuContext* ctx, double x,
                        double baseline, int rgb) = 0;
  // Frees faces and engine state; called once, at exit, after every font is gone.
  virtual void Shutdown() = 0;
};

enum class TextEngineKind { FreeType, BoxGlyph };

// The engine new fonts are made with; FreeType unless chosen otherwise.
// Fonts keep the engine they were made with, so switching is safe at any
// time; tests that compare exact pixels choose BoxGlyph before drawing.
void EmuUseTextEngine(TextEngineKind kind);
TextEngineKind EmuCurrentTextEngineKind();
TextEngine* EmuTextEngineOf(TextEngineKind kind);

// Box-glyph engine metrics: ascent 0.75, descent 0.25, leading 0.125 and an
// advance of 0.6 per character, each times the point size; every character
// above the blank draws a box from 0.1 to 0.5 of the point size right of the
// pen and from 0.7 of it above the baseline down to the baseline.
constexpr double kBoxAscent = 0.75, kBoxDescent = 0.25, kBoxLeading = 0.125, kBoxAdvance = 0.6;
constexpr double kBoxInkLeft = 0.1, kBoxInkRight = 0.5, kBoxInkHeight = 0.7;

// A face at a point size: what a font object of the drawing contexts holds.
// Reference counted; a font keeps its engine's faces alive.
struct EmuFont {
  TextEngine* engine;
  TextFace* face;
  double pointSize;
  int refs;
};

// A font of the named face (a face's own name or any font name) in the
// current engine; null for an empty name or when nothing resolves.
EmuFont* EmuCreateFontWithName(const char* platformName, double pointSize);
// The system label font of the current engine at a point size.
EmuFont* EmuCreateLabelFont(double pointSize);
EmuFont* EmuRetainFont(EmuFont* font);
void EmuReleaseFont(EmuFont* font);
// The face's own name of a font name in the current engine, into out (at most
// size bytes with the terminator); false when nothing resolves or it does not fit.
bool EmuResolveFontName(const char* name, char* out, size_t size);

// The label font of size 10 that text falls back to without a selected
// font; made once per engine, kept until exit. Null when it cannot be made.
EmuFont* EmuFallbackFont();

// Exit: releases the fallback fonts and shuts every engine down (at once, or
// when the last font still alive is released).
void TextEnginesShutdown();
