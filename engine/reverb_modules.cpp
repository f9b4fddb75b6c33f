/*
 * Ring-buffer storage and a modulated read head for the reverb, with the sine that moves the head.
 * Resize makes the ring and places both positions; before that mLength is 0 and the modulated read
 * returns silence. ReadNext asks the modulator for a new position once per interval, then walks
 * one sample per call and hands the fraction to AllpassRead.
 */
#include "engine/reverb_modules.h"

#include <algorithm>
#include <cmath>

#include "engine/allpass_read.h"
#include "vector/frame/vp.h"

void MDelayLine::Clear() {
  if (mRing) vpZeroF32(mRing.get(), int32_t(mLength));
}

void MDelayLine::Resize(int64_t n) {
  n = std::max<int64_t>(n, 1);
  // Zero length first: a throw from ResetZeroed then leaves a line that counts as empty.
  mLength = 0;
  mRing.ResetZeroed(n + 11, this);
  mNominal = n;
  mLength = n + 11;
  mWrite = 0;
  // The earlier delay is clamped again to fit the new ring.
  SetReadDelay(mReadDelay);
}

void MDelayLine::ReserveResize(int64_t n, ReservedBlocks& into) {
  mCtx.Reserve(into, this, (std::max<int64_t>(n, 1) + 11) * int64_t(sizeof(float)));
}

void MDelayLine::SetReadDelay(int64_t d) {
  if (mLength < 2) return;
  mReadDelay = std::clamp<int64_t>(d, 1, mLength - 1);
  mRead = mWrite - mReadDelay;
  if (mRead < 0) mRead += mLength;
}

float MDelayLine::ReadBack(int64_t d) const {
  d = std::clamp<int64_t>(d, 0, mLength - 1);
  int64_t i = mWrite - 1 - d;
  if (i < 0) i += mLength;
  return mRing[i];
}

float MSinOsc::NextValue() {
  double y = k * y1 - y2;
  if (y >= 1.0) {
    // At a peak the pair restarts as if the phase were exactly pi/2: y1 is 1, and y2 is cos w, the
    // value one step earlier.
    y2 = restart;
    y = 1.0;
  } else if (y <= -1.0) {
    y2 = -restart;
    y = -1.0;
  } else {
    y2 = y1;
  }
  y1 = y;
  return float(y);
}

void MSinOsc::Setup(double phi, double w) {
  k = 2.0 * std::cos(w);
  y1 = std::sin(phi);
  y2 = std::sin(phi - w);
  restart = std::sin(1.5707963267948966 - w);
}

void MSVRAP1ModDelayLine::Clear() {
  MDelayLine::Clear();
  interpolation = 0.0f;
}

void MSVRAP1ModDelayLine::SetDelay(int64_t d) {
  if (mLength < 2) return;
  delay = std::clamp<int64_t>(d, 1, mLength - 1);
  int64_t base = mWrite - delay;
  if (base < 0) base += mLength;
  // mRead stays put; the new base takes effect at the next jump in ReadNext.
  basePosition = float(base);
}

float MSVRAP1ModDelayLine::ReadNext() {
  if (mLength < 2) return 0.0f;
  int64_t j = counter++;
  int64_t pos = mRead;
  if (interval <= 1 || j % interval == 0) {
    float m = modulator ? modulator->NextValue() : 0.0f;
    float u = float(depth) * m + basePosition;
    // Only the read position wraps; the fraction stays the distance from
    // the whole sample below u.
    float whole = std::floor(u);
    // For u = -0.25 the floor is -1 and the fraction 0.75, and the index wraps to mLength - 1.
    fraction = u - whole;
    if (!(fraction < 1.0f)) fraction = 0.0f, whole += 1.0f;  // rounding of a tiny negative u
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    int64_t i = int64_t(whole) % mLength;
    if (i < 0) i += mLength;
    pos = i;
    basePosition += float(interval);
    if (basePosition >= float(mLength)) basePosition -= float(mLength);
  }
  float v = mRing[pos];
  int64_t next = pos + 1 == mLength ? 0 : pos + 1;
  mRead = next;
  return AllpassRead(v, mRing[next], fraction, interpolation);
}
