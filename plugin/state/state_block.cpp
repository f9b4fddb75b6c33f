/*
 * Reads and writes the state block field by field, in one order that both directions must keep
 * alike. The parser fills a fresh result whose status starts as kTruncated, so a plain early
 * return reports a block that ends too soon. It leaves the parameter values in the chunk and hands
 * back their position and count. The writer puts out the current layout alone.
 */
#include "plugin/state/state_block.h"

#include <cstring>

namespace {

// Reads at a 64-bit position; every read checks that the bytes are there.
class BlockReader {
 public:
  BlockReader(const StateChunk& chunk, int64_t pos) : mData(chunk.Data()), mSize(chunk.Size()), mPos(pos) {}

  // T must be trivially copyable. The bytes are copied because a field after a text may be
  // unaligned; a failed read moves nothing.
  template <class T>
  bool Get(T* out) {
    if (!Has(int64_t(sizeof(T)))) return false;
    std::memcpy(out, mData + mPos, sizeof(T));
    mPos += int64_t(sizeof(T));
    return true;
  }
  // A text: its member takes the bytes up to the count or the first zero
  // byte, whichever comes first.
  StateStatus GetText(std::string* out) {
    int32_t n = 0;
    if (!Get(&n)) return StateStatus::kTruncated;
    if (n < 0) return StateStatus::kBadText;
    if (!Has(n)) return StateStatus::kTruncated;
    const char* text = reinterpret_cast<const char*>(mData + mPos);
    const void* zero = n ? std::memchr(text, 0, size_t(n)) : nullptr;
    out->assign(text, zero ? static_cast<const char*>(zero) - text : n);
    // Moves past the full count even when a zero byte cut the text: a count of 5 over "ab", a zero
    // and "cd" yields "ab", yet the next field starts after "cd".
    mPos += n;
    return StateStatus::kAccepted;
  }
  int64_t Pos() const { return mPos; }
  int64_t Left() const { return mPos < mSize ? mSize - mPos : 0; }

 private:
  // Compares with the bytes left instead of adding n to the position, a sum that could overflow
  // for a large start position.
  bool Has(int64_t n) const { return mPos >= 0 && n >= 0 && mPos <= mSize && n <= mSize - mPos; }

  const uint8_t* mData;
  int64_t mSize;
  int64_t mPos;
};

}  // namespace

ParsedState ParseStateBlock(const StateChunk& chunk, int64_t startPos, int32_t paramCount) {
  ParsedState out;
  StateFields& f = out.fields;
  BlockReader r(chunk, startPos);
  if (startPos < 0 || !r.Get(&f.version)) return out;
  if (f.version > kStateVersion) {
    out.status = StateStatus::kNewer;
    return out;
  }
  if (f.version < kOldestStateVersion) {
    out.status = StateStatus::kTooOld;
    return out;
  }
  // A field the version lacks takes no bytes and keeps its default; the flag tells the caller that
  // it was absent.
  f.hasTheme = f.version >= kThemeFieldVersion;
  f.hasAttenuation = f.version >= kAttenuationFieldVersion;
  if ((f.hasTheme && !r.Get(&f.theme)) || !r.Get(&f.page) || (f.hasAttenuation && !r.Get(&f.attenuation)))
    return out;
  for (std::string* text : {&f.presetName, &f.presetBank}) {
    if (StateStatus st = r.GetText(text); st != StateStatus::kAccepted) {
      out.status = st;
      return out;
    }
  }
  if (!r.Get(&f.checkedItem)) return out;
  if (StateStatus st = r.GetText(&f.menuKey); st != StateStatus::kAccepted) {
    out.status = st;
    return out;
  }
  if (!r.Get(&f.readoutParam)) return out;
  for (int32_t& m : f.tapMasks)
    if (!r.Get(&m)) return out;
  for (int32_t& m : f.stepFxMasks)
    if (!r.Get(&m)) return out;
  for (int32_t line = 0; line < 4; ++line)
    for (int32_t lane = 0; lane < 2; ++lane)
      if (!r.Get(&f.stepModMasks[size_t(lane)][size_t(line)])) return out;
  if (!r.Get(&f.dryMute)) return out;

  out.valuesPos = r.Pos();
  const int64_t whole = r.Left() / int64_t(sizeof(double));
  // With 20 bytes left and 3 parameters, 2 whole values count: an older block is accepted with 2,
  // a current one stays kTruncated. The smaller number is chosen in 64 bits, before the cast.
  out.valueCount = int32_t(whole < paramCount ? whole : paramCount);
  if (f.version == kStateVersion && out.valueCount < paramCount) return out;
  out.status = StateStatus::kAccepted;
  return out;
}

// Ignores the version and the two presence flags in the fields. The values must cover all
// parameters, or the parser refuses the block at the current version.
bool WriteStateBlock(const StateFields& fields, std::span<const double> values, StateChunk* chunk) {
  auto text = [chunk](const std::string& s) {
    int32_t n = int32_t(s.size());
    return chunk->Put(n) && chunk->Append(s.data(), n);
  };
  bool ok = chunk->Put(kStateVersion) && chunk->Put(fields.theme) && chunk->Put(fields.page) &&
            chunk->Put(fields.attenuation) && text(fields.presetName) && text(fields.presetBank) &&
            chunk->Put(fields.checkedItem) && text(fields.menuKey) && chunk->Put(fields.readoutParam);
  // Testing ok first stops all appending after a failure, so no later field lands where a missing
  // one belongs.
  for (int32_t m : fields.tapMasks) ok = ok && chunk->Put(m);
  for (int32_t m : fields.stepFxMasks) ok = ok && chunk->Put(m);
  for (int32_t line = 0; line < 4; ++line)
    for (int32_t lane = 0; lane < 2; ++lane) ok = ok && chunk->Put(fields.stepModMasks[size_t(lane)][size_t(line)]);
  ok = ok && chunk->Put(fields.dryMute);
  for (double v : values) ok = ok && chunk->Put(v);
  return ok;
}
