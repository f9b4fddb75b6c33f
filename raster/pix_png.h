#pragma once
// PNG images: readers into 32-bit bitmaps (pixels A, R, G, B), the
// process-wide list of image loaders, and a writer for snapshots and
// reference images.
#include <cstddef>
#include <cstdint>

#include "raster/pix_types.h"

// Each reader: into null makes a new PIX_MemBitmap (row alignment 4, owned by
// the caller); otherwise into is resized to the image and returned. Null on
// any failure; a given bitmap may then have been resized (pixels unspecified).
// Images larger than kPngMaxSide per side or kPngMaxPixels in all are refused
// before anything is allocated.
constexpr int kPngMaxSide = 32768;
constexpr int64_t kPngMaxPixels = int64_t(1) << 26;

PIX_IBitmap* PIX_ReadPngFile(const char* path, PIX_IBitmap* into);
PIX_IBitmap* PIX_ReadPngMemory(const void* data, int length, PIX_IBitmap* into);
// Reads <main bundle folder>/Contents/Resources/<name>; names over 400
// characters are refused.
PIX_IBitmap* PIX_ReadPngResource(const char* name, PIX_IBitmap* into);
// The PNG source without data: returns null and touches nothing.
PIX_IBitmap* PIX_ReadPngNone(const char* name, PIX_IBitmap* into);

// One loader per file format, linked from PIX_ImageLoaders().
struct ImageLoaderRecord {
  PIX_IBitmap* (*load)(const char* path, bool checkExtension, PIX_IBitmap* into);
  // Zero-terminated strings in pairs {description, pattern}, ended by an empty string.
  const char* (*fileTypes)();
  ImageLoaderRecord* next;
};
ImageLoaderRecord* PIX_ImageLoaders();

// With checkExtension the name must end in ".png" (any case).
PIX_IBitmap* PngLoaderLoad(const char* path, bool checkExtension, PIX_IBitmap* into);
const char* PngLoaderFileTypes();

// Writes the bitmap as an 8-bit PNG: RGBA with the pixels' A bytes when
// keepAlpha is set (exact round trip through the readers), otherwise opaque
// RGB. False when the bitmap has no pixels or the file cannot be written.
bool PIX_WritePngFile(const char* path, PIX_IBitmap* src, bool keepAlpha);
// The same PNG, its bytes handed to write in order; false when the bitmap
// has no pixels or write answered false (the caller knows why).
bool PIX_WritePng(PIX_IBitmap* src, bool keepAlpha, bool (*write)(void* context, const void* data, size_t bytes),
                  void* context);
