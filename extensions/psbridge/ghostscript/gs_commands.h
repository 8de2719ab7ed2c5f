// The Ghostscript command lines of the service's conversions (PostScript to PDF, a PDF page to a
// bitmap, PostScript or EPS to a bitmap) as argument vectors, and the reader of an EPS file's
// bounding box that the PostScript rendering sizes its page by.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/psbridge/tools/psbridge_tools.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Psbridge {

// The largest bitmap a rendering may make, in pixels, the largest scale asked for, and the
// largest coordinate of a bounding box (in points: its 16.16 values must fit).
constexpr int64_t kMostRasterPixels = 64 * 1024 * 1024;
constexpr float kMostRasterScale = 50.0f;
constexpr double kMostBoxCoordinate = 32767.0;
// What is read of an EPS file for its bounding box.
constexpr size_t kMostEPSHeadBytes = 64 * 1024 * 1024;
// The magic number of an EPS file with a binary preview header.
constexpr uint32_t kDOSEPSMagic = 0xC6D3D0C5; // the bytes C5 D0 D3 C6, little-endian
constexpr int32_t kDOSEPSHeaderSize = 30;

// A number as the command lines write it: rounded to two decimals, without trailing zeros or a
// trailing point, with "." as the separator (72 "72", 108.5 "108.5", 595.28 "595.28").
std::string CommandNumber(double value);

std::vector<std::string> PSToPDFArguments(const TWinGhostscript& gs, const std::string& input,
                                          const std::string& output);
std::vector<std::string> PDFPageToRasterArguments(const TWinGhostscript& gs, int32_t page,
                                                  float scaleX, float scaleY,
                                                  const std::string& input,
                                                  const std::string& output);
// `box` in 16.16 points.
// The box's width and height in points.
double BoxWidth(const TRect& box);
double BoxHeight(const TRect& box);
std::vector<std::string> PSToRasterArguments(const TWinGhostscript& gs, const TRect& box,
                                             float scaleX, float scaleY, const std::string& input,
                                             const std::string& output);
// Throws kStatusBadDescription for a scale that is not a positive number up to
// kMostRasterScale, or one that makes more than kMostRasterPixels of a page of that size.
void CheckRasterScale(float scaleX, float scaleY, double widthPoints, double heightPoints);

// The DSC bounding box of EPS data: the last "%%BoundingBox:" or the first
// "%%HiResBoundingBox:" line, in 16.16 points (x0, y0 lower left; x1, y1 upper right); an
// "(atend)" box is read from the trailer. False when there is no usable box (none, an
// unreadable number, or no width or height). Data with a binary preview header is read in its
// PostScript section only.
bool ReadEPSBoundingBox(std::string_view data, TRect* box);
// The same for a file; false when it cannot be read.
bool ReadEPSBoundingBoxOfFile(const std::string& path, TRect* box);

} // namespace Psbridge
