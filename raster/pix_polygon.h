#pragma once
// Convex polygons and triangles, filled as horizontal bands between vertex
// rows; each band is a trapezoid whose edges step in 16.16 fixed point.
#include "raster/pix_types.h"

// Vertex order does not matter; fewer than 3 vertices draw nothing. A polygon
// that is not convex is filled as the bands between its two edge chains.
void PIX_SolidConvexPolygon(PIX_IBitmap* dest, const int* x, const int* y, int n, RasterPixel colour, float alpha,
                            int mode);
void PIX_SolidTriangle(PIX_IBitmap* dest, int x1, int y1, int x2, int y2, int x3, int y3, RasterPixel colour,
                       float alpha, int mode);
// The band between row y1 spanning x1a..x1b and row y2 spanning x2a..x2b
// (pairs and rows in either order), both rows and edges inclusive.
void PIX_SolidTrapezoid(PIX_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2, RasterPixel colour,
                        float alpha, int mode);

// Ordering of {x, y} pairs by y, then x (for qsort over the point buffer).
int ComparePolygonPoints(const void* a, const void* b);
// Index of the vertex where the edge chain leaving vertex start to the left
// (direction -1) or right (+1) ends; start itself when every later vertex
// lies on its row. points holds n sorted {x, y} pairs.
int FindPolygonEdgeEnd(const int* points, int start, int n, int direction);
