/*
 * Measures a picture without drawing it, filling a TPictureInfo with its size, bounds and kinds of
 * content. Collect runs the parser, whose drawing hooks set flags and unite their rectangles into
 * collected. That rectangle covers the drawing done under one clip: DoClip, and Collect at the
 * end, call FinishCollected to cut it by the clip, scale it and merge it into the result.
 */
#include "pictures/pict/pict_info_collector.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"
#include "core/lists/list.h"
#include "core/strings/str_list.h"

#include <algorithm>

bool IsEmptyPICTBounds(const TRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

TPICTInfoCollector::TPICTInfoCollector() = default;

TPICTInfoCollector::~TPICTInfoCollector() = default;

void TPICTInfoCollector::Collect(TStream* picture, TPictureInfo* out) {
    if (!out) ThrowError(kStatusPICTNoStream);
    info = out;
    info->size = kPictureInfoSize;
    info->bounds = kEmptyPICTBounds;
    // Unite takes plain minima and maxima from this start value, so its edges must give way to
    // those of a real rectangle.
    collected = kEmptyPICTBounds;
    clipSeen = false;
    Parse(picture);
    info->width = Scaled(frame.right - frame.left, xScale);
    info->height = Scaled(frame.bottom - frame.top, yScale);
    // The shapes after the last clip have no further DoClip to merge them.
    FinishCollected();
}

void TPICTInfoCollector::Unite(const TRect& r) {
    if (IsEmptyPICTBounds(r)) return;
    collected.left = std::min(collected.left, r.left);
    collected.top = std::min(collected.top, r.top);
    collected.right = std::max(collected.right, r.right);
    collected.bottom = std::max(collected.bottom, r.bottom);
}

void TPICTInfoCollector::FinishCollected() {
    if (IsEmptyPICTBounds(collected)) return;
    TRect r = collected;
    // The clip and the shapes are both unscaled, so they are intersected before scaling: x from 50
    // to 150 under a clip from 0 to 100, at scale 0.5, gives 25 to 50.
    if (clipSeen) {
        r.left = std::max(r.left, lastClip.left);
        r.top = std::max(r.top, lastClip.top);
        r.right = std::min(r.right, lastClip.right);
        r.bottom = std::min(r.bottom, lastClip.bottom);
        if (IsEmptyPICTBounds(r)) return;
    }
    r = TRect(Scaled(r.left, xScale), Scaled(r.top, yScale), Scaled(r.right, xScale),
              Scaled(r.bottom, yScale));
    TRect& b = info->bounds;
    // The first result replaces the empty bounds instead of being united with them.
    if (IsEmptyPICTBounds(b)) {
        b = r;
        return;
    }
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
}

void TPICTInfoCollector::DoClip(int32_t regionBytes) {
    // Must run before lastClip changes, since the shapes so far were drawn under the old clip.
    FinishCollected();
    lastClip = lastRegionBounds;
    clipSeen = true;
    collected = kEmptyPICTBounds;
    Skip(regionBytes);
}

void TPICTInfoCollector::DoLine() {
    info->flags |= kPictureInfoShapes;
    TRect r;
    r.Set(lineStart, lineEnd);
    r.Validate();
    // The pen hangs to the right and below its point: (0,0)-(10,0) with a 1 by 1 pen covers 0, 0,
    // 11, 1.
    r.right += Fixed(uint32_t(int32_t(penWidth)) << 16);
    r.bottom += Fixed(uint32_t(int32_t(penHeight)) << 16);
    Unite(r);
}

void TPICTInfoCollector::DoRect(int) {
    info->flags |= kPictureInfoShapes;
    Unite(lastRect);
}

void TPICTInfoCollector::DoRRect(int) {
    info->flags |= kPictureInfoShapes;
    Unite(lastRRect);
}

void TPICTInfoCollector::DoOval(int) {
    info->flags |= kPictureInfoShapes;
    Unite(lastOval);
}

void TPICTInfoCollector::DoArc(int) {
    info->flags |= kPictureInfoShapes;
    Unite(lastArc);
}

void TPICTInfoCollector::DoPoly(int verb, int32_t pointBytes) {
    info->flags |= kPictureInfoShapes;
    TRect r = lastPolyBounds;
    // A framed polygon reaches beyond its points by the pen size; a filled one does not.
    if (verb == kPICTFrame) {
        r.right += Fixed(uint32_t(int32_t(penWidth)) << 16);
        r.bottom += Fixed(uint32_t(int32_t(penHeight)) << 16);
    }
    Unite(r);
    Skip(pointBytes);
}

void TPICTInfoCollector::DoRgn(int, int32_t regionBytes) {
    Unite(lastRegionBounds);
    Skip(regionBytes);
}

void TPICTInfoCollector::DoText(int32_t count) {
    info->flags |= kPictureInfoText;
    uint8_t text[256];
    ReadText(count, text);
    int32_t length = count;
    if (length > 0 && text[length - 1] == '\r') --length;
    Fixed width = 0;
    try {
        width = textStyle.MeasureText(text, length, textEncoding, nullptr, nullptr, nullptr);
    } catch (CException* e) {
        // Without the text services the width is guessed from the size: half an em a letter.
        e->Release();
        // The fallback applies to the size alone, 12 points in 16.16. Five letters at that size
        // give 12 * 5 / 2 = 30 points.
        width = Fixed(int64_t{textSize > 0 ? textSize : 12 << 16} * length / 2);
    }
    width = Scaled(width, textRatioH);
    const Fixed size = textSize > 0 ? textSize : 12 << 16;
    // Without the font's own measures the ascent is taken as 0.8 of the size, the descent 0.2.
    const Fixed ascent = Scaled(Fixed(int64_t{size} * 4 / 5), textRatioV);
    const Fixed descent = Scaled(Fixed(int64_t{size} / 5), textRatioV);
    const Fixed x = Fixed((uint32_t(textLocation.x) & 0xFFFF0000u) | penFraction);
    Unite(TRect(x, textLocation.y - ascent, x + width, textLocation.y + descent));
    if (info->options & kPictureInfoFontNames) AddFontName();
}

void TPICTInfoCollector::AddFontName() {
    const char* name = fontName[0] ? fontName : PICTFontName(fontNumber);
    if (!name) return;
    // The list is made when the first name arrives, so a picture without named fonts leaves the
    // pointer as it was.
    if (!info->fontNames) info->fontNames = new CStrList(nullptr, 0, 0, kListKeepSorted);
    const CStr entry(name);
    // Looked up first so that a font used by several texts is listed once.
    if (!info->fontNames->FindEqual(entry, 0, 0)) info->fontNames->InsertInOrder(entry);
}

void TPICTInfoCollector::DoBits(TPICTBitsInfo* bits) {
    info->flags |= kPictureInfoBits;
    // This destination still includes the picture's offset, so it is taken off here.
    Unite(bits->destination - offset);
    SkipBitsData(*bits);
}

void TPICTInfoCollector::DoQuickTime(int32_t length, bool compressed) {
    Require(length);
    const int32_t end = stream->GetPos() + length;
    TQuickTimeHeader header;
    if (compressed && ReadQuickTimeHeader(length, &header)) {
        Unite(header.destination);
        // A header that ran past the stated length is bad data; moving back to end would hide
        // that.
        if (stream->GetPos() > end) ThrowError(kStatusBadPICTData);
    }
    // The image data is not decoded, and an uncompressed record is skipped whole.
    stream->SetPos(end);
}

void TPICTInfoCollector::DoComment(int16_t kind, int32_t size) {
    if ((kind >= kPICTCommentPostScriptBegin && kind <= kPICTCommentPostScriptHandle) ||
        kind == kPICTCommentPostScriptFile)
        info->flags |= kPictureInfoPostScript;
    Skip(size);
}
