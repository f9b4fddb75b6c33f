// The real text engine: faces found through fontconfig, drawn with FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "raster/emu_context.h"
#include "raster/text_engines.h"

namespace {

// file and index identify a loaded face in Load; ownName is what Resolve reports and what
// ResolveLocked compares requested names with.
struct FtFace : TextFace {
  FT_Face ft = nullptr;
  std::string file;
  int index = 0;
  std::string ownName;
};

// The fonts the editor names, on the faces installed here. " Bold" and
// " Italic" pick the family's bold and oblique faces; other names go to
// fontconfig's best match.
struct FamilyMapping {
  const char* name;
  const char* family;
};
constexpr FamilyMapping kFamilies[] = {
    {"Futura", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},  // same widths as the layout expects
    {"Monaco", "DejaVu Sans Mono"},
};
constexpr const char* kLabelFamily = "DejaVu Sans";

bool StripSuffix(std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // A string no longer than the suffix is left alone, so the family name never becomes empty.
  if (s.size() <= n || s.compare(s.size() - n, n, suffix) != 0) return false;
  s.resize(s.size() - n);
  return true;
}

class FreeTypeEngine final : public TextEngine {
 public:
  TextFace* Resolve(const char* name, std::string* faceName) override {
    std::lock_guard<std::mutex> lock(mLock);
    FtFace* face = ResolveLocked(name);
    if (face && faceName) *faceName = face->ownName;
    return face;
  }

  bool Metrics(TextFace* f, double size, TextMetrics* out) override {
    std::lock_guard<std::mutex> lock(mLock);
    // Shutdown frees the faces, so after it f may no longer be dereferenced; mClosed has to be
    // tested first.
    if (mClosed || !f) return false;
    FT_Face face = static_cast<FtFace*>(f)->ft;
    if (face->units_per_EM == 0) return false;
    const double scale = size / face->units_per_EM;
    // FreeType gives the descender as a negative number below the baseline, hence the sign change.
    // With 2048 units per em, size 16, ascender 1536, descender -512 and height 2304, the results
    // are ascent 12, descent 4 and leading 2.
    const double ascent = face->ascender * scale, descent = -face->descender * scale;
    const double leading = std::max(0.0, face->height * scale - ascent - descent);
    *out = {ascent, descent, leading};
    return true;
  }

  bool MeasureLine(TextFace* f, double size, const char32_t* text, int count, double* width) override {
    std::lock_guard<std::mutex> lock(mLock);
    if (mClosed || !f) return false;
    FT_Face face = static_cast<FtFace*>(f)->ft;
    // The face is shared between point sizes, so the size has to be set again under the lock
    // before any advance is read.
    if (!SetSize(face, size)) return false;
    *width = 0.0;
    for (int i = 0; i < count; ++i) *width += Advance(face, text[i]);
    return true;
  }

  bool DrawLine(TextFace* f, double size, const char32_t* text, int count, EmuContext* ctx, double x, double baseline,
                int rgb) override {
    RasterPixel* pixels = EmuContextPixels(ctx);
    if (!pixels) return false;
    std::lock_guard<std::mutex> lock(mLock);
    if (mClosed || !f) return false;
    FT_Face face = static_cast<FtFace*>(f)->ft;
    if (!SetSize(face, size)) return false;
    const TextArea area = DrawableTextArea(ctx);
    const bool aa = ctx->antialias != 0;
    // Embedded bitmaps are skipped so that the shifted outline is what gets rendered. The light
    // target yields one grey byte per pixel, the mono target one bit per pixel.
    const FT_Int32 loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | (aa ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    const double iy = std::floor(baseline);
    double pen = x;
    for (int i = 0; i < count; ++i) {
      // Glyphs are placed at their exact fractional position; the outline
      // is shifted by the fraction before it is rendered.
      const double ix = std::floor(pen);
      // The shift is in 1/64 pixel with y pointing up, so the baseline fraction is negated: pen
      // 12.25 gives 16 and baseline 20.5 gives -32.
      FT_Vector delta{FT_Pos(std::lround((pen - ix) * 64.0)), FT_Pos(-std::lround((baseline - iy) * 64.0))};
      FT_Set_Transform(face, nullptr, &delta);
      const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(text[i]));
      // A glyph that fails to load is left out, but the pen still moves on below.
      if (FT_Load_Glyph(face, glyph, loadFlags) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // bitmap_top counts upwards from the baseline to the top row, while context rows count
        // downwards, so it is subtracted.
        const int64_t left = int64_t(ix) + slot->bitmap_left, top = int64_t(iy) - slot->bitmap_top;
        const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
        if (bm.buffer && (mono || bm.pixel_mode == FT_PIXEL_MODE_GRAY)) {
          const int64_t x0 = std::max(area.left, left), x1 = std::min(area.right, left + int64_t(bm.width));
          const int64_t y0 = std::max(area.top, top), y1 = std::min(area.bottom, top + int64_t(bm.rows));
          for (int64_t py = y0; py < y1; ++py) {
            // Rows are counted from the unclipped top and stepped by pitch, which can include
            // padding beyond the bitmap's width.
            const unsigned char* row = bm.buffer + (py - top) * bm.pitch;
            RasterPixel* out = pixels + py * ctx->width;
            for (int64_t px = x0; px < x1; ++px) {
              const int64_t bx = px - left;
              // Mono rows hold the leftmost pixel in the highest bit: for bx 10 that is byte 1,
              // shifted right by 5. The bit becomes coverage 0 or 255.
              const int coverage = mono ? ((row[bx >> 3] >> (7 - (bx & 7))) & 1) * 255 : row[bx];
              out[px] = BlendTextCoverage(out[px], rgb, coverage);
            }
          }
        }
      }
      // Uses the same Advance as MeasureLine instead of the glyph slot's own advance, so that the
      // drawn line ends where the measurement says.
      pen += Advance(face, text[i]);
    }
    // The transform stays with the shared face, so the last glyph's shift is removed before others
    // use it.
    FT_Set_Transform(face, nullptr, nullptr);
    return true;
  }

  void Shutdown() override {
    std::lock_guard<std::mutex> lock(mLock);
    // Faces go before the library, because FT_Done_FreeType also destroys the faces still open in
    // it.
    for (auto& f : mFaces) FT_Done_Face(f->ft);
    mFaces.clear();
    mFaces.shrink_to_fit();
    if (mLibrary) FT_Done_FreeType(mLibrary);
    mLibrary = nullptr;
    if (mConfig) FcConfigDestroy(mConfig);
    mConfig = nullptr;
    mClosed = true;
  }

 private:
  // Sets up the library and the font configuration on first use. Whichever part failed is tried
  // again on the next call, until Shutdown closes the engine for good.
  bool Ready() {
    if (mClosed) return false;
    if (!mLibrary && FT_Init_FreeType(&mLibrary) != 0) mLibrary = nullptr;
    if (!mConfig) mConfig = FcInitLoadConfigAndFonts();
    return mLibrary && mConfig;
  }

  static bool SetSize(FT_Face face, double size) {
    const double s = std::clamp(size, 1.0, 8192.0);
    // At 72 dpi one point is one pixel; the height is passed in 1/64 point, so size 10 becomes
    // 640.
    return FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(s * 64.0)), 72, 72) == 0;
  }

  // Unhinted advance in pixels: measuring and drawing agree at every size.
  static double Advance(FT_Face face, char32_t cp) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, FT_ULong(cp)), FT_LOAD_NO_HINTING, &advance) != 0) return 0.0;
    // The scaled advance is 16.16 fixed point: 393216 is 6 pixels.
    return double(advance) / 65536.0;
  }

  FtFace* ResolveLocked(const char* name) {
    if (!Ready()) return nullptr;
    if (name) {
      // Names of loaded faces are compared whole, before any suffix is split off, so a name
      // reported by Resolve finds a loaded face without asking fontconfig.
      for (auto& f : mFaces)
        if (f->ownName == name) return f.get();
    }
    std::string family = name ? name : kLabelFamily;
    bool bold = false, italic = false;
    // Repeats until neither suffix is left, so their order does not matter: "Arial Bold Italic"
    // loses " Italic" in the first pass and " Bold" in the second, leaving "Arial".
    for (bool more = true; more;) {
      more = false;
      if (StripSuffix(family, " Bold")) bold = more = true;
      if (StripSuffix(family, " Italic")) italic = more = true;
    }
    for (const auto& m : kFamilies)
      if (family == m.name) family = m.family;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions to be applied to the pattern before FcFontMatch.
    FcConfigSubstitute(mConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(mConfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FtFace* face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // file points into match, so Load has to copy it before the pattern is destroyed below.
      face = Load(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    return face;
  }

  FtFace* Load(const char* file, int index) {
    // Different names can match the same file; they then share one face instead of opening it
    // again.
    for (auto& f : mFaces)
      if (f->file == file && f->index == index) return f.get();
    FT_Face ft = nullptr;
    if (FT_New_Face(mLibrary, file, index, &ft) != 0) return nullptr;
    // Text arrives as Unicode code points, so a face without a Unicode character map cannot be
    // used.
    if (!(ft->face_flags & FT_FACE_FLAG_SCALABLE) || FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    auto face = std::make_unique<FtFace>();
    face->ft = ft;
    face->file = file;
    face->index = index;
    const char* ps = FT_Get_Postscript_Name(ft);
    face->ownName = ps ? ps : std::string(ft->family_name ? ft->family_name : "") + "-" + (ft->style_name ? ft->style_name : "");
    // Each face has its own allocation, so pointers held by fonts stay valid when the vector
    // grows.
    mFaces.push_back(std::move(face));
    return mFaces.back().get();
  }

  // Guards all the members below as well as the size, transform and glyph slot inside each shared
  // face.
  std::mutex mLock;
  FT_Library mLibrary = nullptr;
  FcConfig* mConfig = nullptr;
  std::vector<std::unique_ptr<FtFace>> mFaces;
  bool mClosed = false;
};

}  // namespace

TextEngine* FreeTypeTextEngine() {
  // Never deleted: exit handlers may still reach it after static destructors ran.
  static FreeTypeEngine* engine = new FreeTypeEngine;
  return engine;
}
