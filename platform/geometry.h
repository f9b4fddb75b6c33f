#pragma once
// Points, sizes and rectangles of the window system: doubles, origin at the
// bottom left, y growing upward.
#include <algorithm>

struct NSPoint {
  double x;
  double y;
};

struct NSSize {
  double width;
  double height;
};

struct NSRect {
  NSPoint origin;
  NSSize size;
};

using CGPoint = NSPoint;
using CGSize = NSSize;
using CGRect = NSRect;

inline NSPoint NSMakePoint(double x, double y) { return {x, y}; }
inline NSSize NSMakeSize(double w, double h) { return {w, h}; }
inline NSRect NSMakeRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }
inline double NSMaxX(const NSRect& r) { return r.origin.x + r.size.width; }
inline double NSMaxY(const NSRect& r) { return r.origin.y + r.size.height; }
inline bool NSIsEmptyRect(const NSRect& r) { return !(r.size.width > 0 && r.size.height > 0); }
inline bool NSPointInRect(NSPoint p, const NSRect& r) {
  return p.x >= r.origin.x && p.x < NSMaxX(r) && p.y >= r.origin.y && p.y < NSMaxY(r);
}
// The smallest rectangle holding both; an empty one does not count.
inline NSRect NSUnionRect(const NSRect& a, const NSRect& b) {
  if (NSIsEmptyRect(a)) return b;
  if (NSIsEmptyRect(b)) return a;
  const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  return NSMakeRect(x0, y0, std::max(NSMaxX(a), NSMaxX(b)) - x0, std::max(NSMaxY(a), NSMaxY(b)) - y0);
}
// Empty (all zero) when they do not overlap.
inline NSRect NSIntersectionRect(const NSRect& a, const NSRect& b) {
  const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const double x1 = std::min(NSMaxX(a), NSMaxX(b)), y1 = std::min(NSMaxY(a), NSMaxY(b));
  if (x1 <= x0 || y1 <= y0) return NSMakeRect(0, 0, 0, 0);
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}
