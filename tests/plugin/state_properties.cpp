/*
 * Judges a restore by serialized bytes: the block written beforehand is the reference for a
 * refusal, and the one written afterwards is fed back in after an acceptance. The instance keeps
 * what it took, so successive calls start from each other's state.
 */
#include "state_properties.h"

#include <cmath>
#include <vector>

#include "plugin/vellumtide.h"

namespace {

std::vector<uint8_t> Written(Vellumtide& plug) {
  StateChunk chunk;
  if (!plug.WriteState(&chunk)) return {};
  return std::vector<uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
}

// A failed append gives 0, the same result as a refused block.
int32_t Read(Vellumtide& plug, const uint8_t* data, size_t size) {
  StateChunk chunk;
  if (!chunk.Append(data, int64_t(size))) return 0;
  return plug.ReadState(&chunk, 0);
}

}  // namespace

std::string CheckStateRead(Vellumtide& plug, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> before = Written(plug);
  const int32_t result = Read(plug, data, size);
  // Tested before the result is looked at, so refusals and acceptances both have to clear the
  // flags.
  if (plug.StateLoading() || plug.LoadStateVersion() != 0) return "a loading flag stayed set";
  if (result == 0) return Written(plug) == before ? "" : "a refused block changed the state";
  // Fewer bytes than given is fine: an 8881-byte block with 9 more behind it returns 8881.
  if (result < 0 || size_t(result) > size) return "result " + std::to_string(result) + " outside the block";

  for (int32_t i = 0; i < plug.NParams(); ++i) {
    const IParam& p = *plug.GetParam(i);
    const double v = p.Value();
    // NaN compares false against both bounds, hence its own test.
    if (std::isnan(v) || v < p.mMin || v > p.mMax) return "parameter " + std::to_string(i) + " out of range";
  }
  if (plug.ColourTheme() < 0 || plug.ColourTheme() >= kColourThemeCount) return "theme out of range";
  if (plug.CurrentPage() < 0 || plug.CurrentPage() >= kEditorPageCount) return "page out of range";
  if (plug.Page2Target() < 2 || plug.Page2Target() >= kEditorPageCount) return "page-2 target out of range";
  if (plug.ReadoutParam() < -1 || plug.ReadoutParam() >= plug.NParams()) return "readout out of range";

  // The input is no reference here, since an older version or a corrected value is written back
  // differently.
  const std::vector<uint8_t> once = Written(plug);
  if (Read(plug, once.data(), once.size()) != int32_t(once.size())) return "its own block was not taken back";
  if (Written(plug) != once) return "write, read, write changed the block";
  return "";
}
