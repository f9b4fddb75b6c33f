// What the editor reads of the model beyond its state: the engine's meter
// readings, the page-2 target and the one readout formatter.
#include "plugin/mapping/readout_text.h"
#include "plugin/vellumtide.h"

void Vellumtide::ReadMeters(EditorMeterReadings& out) {
  const EditorReadings& r = mEngine.readings;
  out.meterCoefficient = mEngine.meterCoefficient.load();
  out.meterComplement = mEngine.meterComplement.load();
  out.inputPeak = r.inputPeak.load();
  out.sideChainPeak = r.sideChainPeak.load();
  out.outputPeak = r.outputPeak.load();
  for (size_t j = 0; j < 4; ++j) {
    out.linePeak[j] = r.linePeak[j].load();
    out.lineActivity[j] = r.lineActivity[j].load();
    out.lfoOutput[j] = r.lfoOutput[j].load();
    out.lfoPosition[j] = r.lfoPosition[j].load();
    out.gateLevel[j] = r.gateLevel[j].load();
    out.gateStep[j] = r.gateStep[j].load();
    out.logicOutput[j] = r.logicOutput[j].load();
    out.tapTimebase[j] = mEngine.GetLine(int32_t(j)).tapTimebase.load();
  }
  for (size_t u = 0; u < 2; ++u) {
    out.envelopeInput[u] = r.envelopeInput[u].load() != 0;
    out.envelopeLevel[u] = r.envelopeLevel[u].load();
    out.envelopeInputLevel[u] = r.envelopeInputLevel[u].load();
  }
  out.secondsPerBeat = mEngine.secondsPerBeatShown.load();
  out.tapDisplaysDirty = mEngine.tempoChangedForEditor.exchange(0) != 0;
}

bool Vellumtide::EnvelopeHasInput(int32_t follower) const {
  return follower >= 0 && follower < 2 && mEngine.readings.envelopeInput[follower].load() != 0;
}

void Vellumtide::SetPage2Target(int32_t page) {
  if (page == 2 || (page >= 10 && page < kEditorPageCount)) mPage2Target.store(page);
}

std::string Vellumtide::FormatCaption(std::string_view format, double value, std::string_view unit) const {
  return std::string(::FormatCaption(format, value, unit).View());
}

const double* Vellumtide::LfoWaveSamples(int32_t wave, int32_t* samples) const {
  if (samples) *samples = 0;
  if (wave < 0 || wave >= mLfoWaves.Count()) return nullptr;
  if (samples) *samples = kLfoWaveSamples;
  return mLfoWaves[wave].samples;
}

void Vellumtide::ShowParamOnEditor(int32_t paramIdx, double value) {
  if (const IParam* p = GetParam(paramIdx)) mEditor->ShowParamValue(paramIdx, p->ToNormalized(value));
}

// A restore or a preset load on a host thread must not touch the controls
// itself: the editor shows every value at its next tick.
void Vellumtide::RefreshParamControls() { mEditor->RefreshParamValues(); }
