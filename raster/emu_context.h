#pragma once
// Drawing contexts and drawing objects: a plain pixel buffer with the small
// state that text drawing reads, and pooled, reference-counted objects of
// which the editor only ever creates fonts. Records are recycled through two
// process-wide pools guarded by one recursive mutex.
#include <cstdint>

#include "raster/pix_types.h"

struct EmuFont;

// The process-wide colour space, chosen once from the system version.
enum EmuColorSpace : int32_t { EmuDisplayColorSpace = 1, EmuDeviceRgbColorSpace = 2 };
EmuColorSpace EmuProcessColorSpace();

// A colour record: components 0..1 in the process-wide colour space.
struct EmuColor {
  float red, green, blue, alpha;
  EmuColorSpace space;
};
// red = bits 16..23 / 255, green = bits 8..15 / 255, blue = bits 0..7 / 255,
// alpha 1; null when no memory.
EmuColor* EmuCreateCgColor(int rgb);
void EmuReleaseColor(EmuColor* colour);

// Values below 5 passed as an object are bare kind codes, not records.
enum EmuObjectKind : int32_t { EmuKindPen = 1, EmuKindBrush = 2, EmuKindFont = 3, EmuKindRegion = 4 };

// What an owned drawing object of kinds 1, 2 and 4 carries; released (deleted)
// with the object when its ownership word is non-zero.
class EmuPlatformObject {
 public:
  virtual ~EmuPlatformObject() = default;
};

struct EmuObject {
  int32_t kind;
  int32_t extraRefs;               // references beyond the first
  EmuColor* colour;                // released with the object
  int32_t ownership;               // kinds 1, 2: negative = stock; non-zero = platformObject owned
  EmuPlatformObject* platformObject;
  float orientation;               // degrees; written by the toolkit, read by nobody here
  uint8_t pooled;
  EmuObject* poolLink;
  EmuFont* font;                   // platform font of a font object; released with it
  uint8_t antialias;               // 0 = leave the context alone, 4 = on, other = off
};

struct EmuContext {
  RasterPixel* buffer;             // heap block; pixels start at its first 64-byte aligned address
  int32_t width;
  int32_t height;                  // rows are width pixels apart
  EmuObject* selected[3];          // kinds 1, 2, 3
  int32_t textColor;               // 0xRRGGBB
  int32_t backColor;               // 0xRRGGBB
  int32_t backMode;                // 1 = text on a filled background box
  uint8_t pooled;
  EmuContext* poolLink;
  EmuColor* platformTextColor;     // text colour with alpha 1
  // Set only while text is drawn: the clip rectangle (when clipped) and
  // whether text edges are antialiased.
  RasterRect clip;
  uint8_t clipped;
  uint8_t antialias;
};

// Every function ignores a null or pooled record (and then returns null, false or 0).
EmuContext* EmuCreateBitmapContext(int width, int height);
void EmuReleaseContext(EmuContext* ctx);
RasterPixel* EmuContextPixels(EmuContext* ctx);
void EmuAssignTextColor(EmuContext* ctx, int rgb);
void EmuAssignBackColor(EmuContext* ctx, int rgb);
void EmuAssignBackMode(EmuContext* ctx, int mode);
// Selects an object (or empties a slot with a kind code 1..3); returns the
// previous selection or a kind code, to be bound again to restore it.
EmuObject* EmuBindObject(EmuContext* ctx, EmuObject* what);
// A kind code as the value EmuBindObject takes and returns.
inline EmuObject* EmuKindCode(int kind) { return reinterpret_cast<EmuObject*>(intptr_t(kind)); }
inline bool EmuIsKindCode(const void* p) { return reinterpret_cast<uintptr_t>(p) < 5; }

// A cleared record of the given kind, from the pool or newly allocated; null
// when no record can be had.
EmuObject* EmuCreateObject(int kind);
// Drops one reference; the last one releases colour, font and an owned
// platform object and pools (or frees) the record.
void EmuReleaseObject(EmuObject* obj);

// Pool sizes: records beyond these are freed instead of kept.
constexpr int kEmuContextPoolMax = 100;
constexpr int kEmuObjectPoolMax = 200;
int EmuPooledContextCount();
int EmuPooledObjectCount();
// Exit handler: frees every pooled record (later releases free directly)
// and the text engines' fonts and faces.
void EmuFreePools();

// Registers, once, the exit handlers of the drawing contexts and the
// font-name cache so that they run as: font-name cache, its mutex, pools.
// The library calls it on first use; the toolkit's static initialisation may
// call it earlier so that caches registered after it are destroyed first.
void EmuInstallExitHandlers();
