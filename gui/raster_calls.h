#pragma once
// The raster library's drawing operations the toolkit and its controls use.
#include "raster/pix_area.h"
#include "raster/pix_circle.h"
#include "raster/pix_line.h"
#include "raster/pix_polygon.h"
#include "raster/pix_sysbitmap.h"
#include "raster/pix_types.h"
#include "raster/pix_font.h"
