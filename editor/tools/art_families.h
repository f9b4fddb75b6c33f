#pragma once
// The image families of the generator. Each family is one small drawing
// routine, made into a frame drawer by a look that the recipe table gives;
// a drawer paints frame `frame` of `frames` on a canvas of the frame's size.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/tools/art_canvas.h"

namespace art {

using FrameDrawer = std::function<void(Canvas& c, int frame, int frames)>;

// Position of a frame along a strip: 0 for the first frame, 1 for the last.
inline double FrameValue(int frame, int frames) { return frames > 1 ? double(frame) / (frames - 1) : 0.0; }

std::vector<std::string> Texts(std::initializer_list<std::string_view> texts);
template <class Table>
std::vector<std::string> Texts(const Table& table) {
  std::vector<std::string> out;
  for (std::string_view t : table) out.emplace_back(t);
  return out;
}

// ---------------------------------------------------------------- knobs --

enum class KnobKind {
  Value,    // value arc from the minimum
  Split,    // value arc from the centre (parameters around zero)
  Depth,    // modulation depth: a split arc in the modulation colour
  Cover,    // the knob hidden: no value, no pointer
};

struct KnobLook {
  KnobKind kind = KnobKind::Value;
  double cx = 0, cy = 0;  // centre in the frame
  double radius = 0;      // of the value arc's centre line
  double arcWidth = 4;
  std::string title;  // above the knob, on a plate, when the layout gives it no caption
};
FrameDrawer Knob(KnobLook look);

// A fader cap that moves along a track: from left to right, or from the
// bottom up.
struct FaderLook {
  bool horizontal = true;
  double capLength = 8;  // along the track
  double capWidth = 12;  // across it
  double trackWidth = 4;
  double margin = 4;     // track ends, inside the frame
  int ticks = 0;         // marks along the track
  double extent = 0;     // across the track: rows (or columns) used; 0: all
};
FrameDrawer Fader(FaderLook look);

// One step of a step row: a bar from the bottom (or, split, from the middle)
// up to the value, in a column narrower than the frame so that neighbours
// overlapping by two pixels stay apart.
struct StepBarLook {
  bool split = false;
};
FrameDrawer StepBar(StepBarLook look);

// A titled bar that fills from the left, continuously or in segments.
struct MiniBarLook {
  std::string title;
  int segments = 0;
};
FrameDrawer MiniBar(MiniBarLook look);

// -------------------------------------------------- selectors, switches --

enum class TitlePlace { None, Top, Left };

enum class ChoiceFace {
  Value,     // the chosen text in a display box
  Segments,  // every text, the chosen one lit
  Lamp,      // a fixed label with a lamp that lights on the last frame
};

struct ChoiceLook {
  std::vector<std::string> texts;  // one per frame (Lamp: the label, once)
  std::string title;
  TitlePlace titlePlace = TitlePlace::None;
  ChoiceFace face = ChoiceFace::Value;
  bool menu = false;  // a small mark that a press opens a menu
  int textSize = 10;
};
FrameDrawer Choice(ChoiceLook look);

// The modulation source shown over a knob's centre; "OFF" only faintly.
FrameDrawer ModSourceTag(std::vector<std::string> sources);

// The on/off lever of a switch.
FrameDrawer Toggle();

// Round lamps tinted by the editor: off dark, on white.
FrameDrawer Lamp(bool big);

// Step cells: off and on; `marked` adds a dot (the step effect buttons).
struct CellLook {
  bool tinted = false;  // the editor tints it: greys instead of the accent
  bool marked = false;
};
FrameDrawer Cell(CellLook look);

enum class Glyph {
  None,
  ArrowLeft,
  ArrowRight,
  ChevronLeft,
  ChevronRight,
  ShiftLeft,
  ShiftRight,
  Invert,
  Reverse,
  Copy,
  Paste,
};

// Buttons: released and pressed (or off and on), with a glyph or a label.
struct ButtonLook {
  Glyph glyph = Glyph::None;
  std::string label;
  int labelSize = 9;
  bool menu = false;
};
FrameDrawer Button(ButtonLook look);
FrameDrawer TextButton(std::string label, bool menu);

// The red reset button with its caption.
FrameDrawer ResetButton();

// A button with one label per frame: the first plain, the others lit.
FrameDrawer LabelSwitch(std::vector<std::string> labels, int textSize);

// The step-page choice: A or B in the frame's right-hand part only.
FrameDrawer PageVariantSwitch(double faceLeft);

// --------------------------------------------------------------- meters --

FrameDrawer LevelMeter();      // segmented, green to red
FrameDrawer LevelLight();      // a thin white bar (tinted by the editor)
FrameDrawer ActivityLed();     // an amber lamp growing brighter

// ------------------------------------------------------------- pictures --

FrameDrawer Background();
// A row (or column) of tabs with names; frame i lights tab i, and a strip of
// one frame lights none.
FrameDrawer Tabs(std::vector<std::string> names, bool vertical);
// A lane caption, its name reading upwards.
FrameDrawer LaneCaption(std::string name);
// Milliseconds along the delay-time sliders.
FrameDrawer TimeScale();
FrameDrawer LogicDiagram();
FrameDrawer FeedbackDiagram();
FrameDrawer Logo();
FrameDrawer AlertSign();
FrameDrawer MakerBadge();

// One icon per effect, and the grids of icons in picker order. Each icon
// plots a small graph of what its effect does to a wave or a spectrum.
enum class IconPicture {
  Off,
  FreqShift,
  RingMod,
  Phaser,
  PitchShift,
  PitchShiftStereo,
  WaveShape,
  Saturate,
  Rectify,
  Destroy,
  Noise,
  SampleRate,
  BitDepth,
  ResonantFilter,
  SteepFilter,
  GentleFilter,
  Peak,
  BandPass,
  Comb,
  Vowel,
  Compressor,
  Band,
  VariableBand,
};
struct IconLook {
  std::string name;
  IconPicture picture = IconPicture::Off;
};
FrameDrawer EffectIcon(IconLook look);
void DrawIcon(Canvas& c, double x, double y, const IconLook& look);
FrameDrawer EffectGrid(std::vector<IconLook> cells);

}  // namespace art
