/*
 * Turns a source stream of pixels into another pixel format while it is being read, in order from
 * the start. BSRead drives it all: it hands out bytes owed from the last read, then passes the
 * source's buffer to Convert until the request is filled or the source ends. Fixed-size converters
 * supply ConvertPixels for whole pixels, while byte walkers supply Take and make output one source
 * byte at a time. Pixels cut by a buffer or request boundary are held in the converter, so a
 * caller may ask for any count. Reading at position 0 rewinds the source and clears that held
 * state.
 */
#include "graphics/shapes/converter_streams.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"
#include "host/colour/colour_matching.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Defines the static `sClass` member of one converter, with the tag that identifies it and
// `TStream::RegisterClass` as its hook. A new concrete converter needs its own line in the list,
// and its tag must differ from the others there.
#define VORLANO_CONVERTER_REGISTRATION(name, tag)                                                  \
    TClass name::sClass(tag, kTStreamClassTag, 0, &TStream::RegisterClass)

VORLANO_CONVERTER_REGISTRATION(C32To24Cut, 0x24C842);
VORLANO_CONVERTER_REGISTRATION(C24To32AddLast, 0x24D042);
VORLANO_CONVERTER_REGISTRATION(CGray8ToColor8, 0x24D842);
VORLANO_CONVERTER_REGISTRATION(CCLUTNToDirect, 0x24E042);
VORLANO_CONVERTER_REGISTRATION(CRGB24ToGray8, 0x24E842);
VORLANO_CONVERTER_REGISTRATION(CPadRows, 0x24F042);
VORLANO_CONVERTER_REGISTRATION(CRGBtoBGR, 0x24F842);
VORLANO_CONVERTER_REGISTRATION(C32bppOrderSwapper, 0x250042);
VORLANO_CONVERTER_REGISTRATION(CCMYK32ToRGB24, 0x251042);
VORLANO_CONVERTER_REGISTRATION(CRGB16ToRGB24, 0x251842);
VORLANO_CONVERTER_REGISTRATION(CDepthTo8, 0x252842);
VORLANO_CONVERTER_REGISTRATION(CRGB24ToCMYK, 0x253042);
VORLANO_CONVERTER_REGISTRATION(CColorWorldConverter, 0x253842);
VORLANO_CONVERTER_REGISTRATION(CDivideAlphaOut, 0x254042);
VORLANO_CONVERTER_REGISTRATION(CCMYK32Inverter, 0x254842);
VORLANO_CONVERTER_REGISTRATION(CDepth16To8, 0x255042);
VORLANO_CONVERTER_REGISTRATION(CGray8ToCMYK, 0x255842);
VORLANO_CONVERTER_REGISTRATION(CConvertToMask, 0x256042);
VORLANO_CONVERTER_REGISTRATION(CBitmapAlphaMaskBit, 0x256842);
VORLANO_CONVERTER_REGISTRATION(CBitmapAlphaMaskGrayAlpha, 0x257042);

#undef VORLANO_CONVERTER_REGISTRATION

namespace {

// The largest pixel a fixed-size converter carries.
constexpr int32_t kMostPixelBytes = 16;

// A sample of `depth` bits repeated over a byte from bit 0 upwards.
uint8_t SpreadSample(uint32_t s, int32_t depth) {
    // The multipliers repeat the sample's bits across the byte, so that 0 stays 0 and the largest
    // sample becomes exactly 255. With 2 bits, sample 2 gives 2 × 85 = 170; with 4 bits, sample 10
    // gives 10 × 17 = 170. A depth of 8 falls to the default and passes unchanged.
    switch (depth) {
    case 1: return static_cast<uint8_t>(s * 255);
    case 2: return static_cast<uint8_t>(s * 85);
    case 4: return static_cast<uint8_t>(s * 17);
    default: return static_cast<uint8_t>(s);
    }
}

// Pad bytes of a row of `samples` packed samples; a row bytes value too small gives none.
int32_t RowPadBytes(int32_t rowBytes, int32_t depth, int32_t samples) {
    // The used bytes are rounded up to a whole byte: 5 samples of 4 bits are 20 bits, so 3 bytes,
    // and a row of 4 bytes has 1 pad byte. The sum is done in 64 bits so that depth times samples
    // can't overflow.
    const int64_t used = (int64_t{depth} * samples + 7) / 8;
    return rowBytes > used ? static_cast<int32_t>(rowBytes - used) : 0;
}

// The byte walkers split each byte with a shift that falls by `depth` from 8 − depth to 0, which
// works only when the depth divides 8. No sample may straddle two bytes, so other depths throw
// here.
void RequireSampleDepth(int32_t depth, bool eightAllowed) {
    if (depth != 1 && depth != 2 && depth != 4 && !(eightAllowed && depth == 8))
        ThrowError(kStatusBadParameter);
}

} // namespace

// ---- the reading protocol ----

TPixelConverterStream::TPixelConverterStream(TStream* s, int32_t bufferSize)
    : TStream(bufferSize), source(s) {
    // The null check comes before AddRef. Once this constructor is done, a throw in a derived
    // constructor still runs the destructor below, which gives the source reference back.
    if (!source) ThrowError(kStatusMissing);
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    source->AddRef();
}

// A CException from Close is released and dropped here, because an exception that leaves a
// destructor ends the program. The source is released after that whether Close threw or not.
TPixelConverterStream::~TPixelConverterStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    source->Release();
}

// Position serves only to spot a start from 0; any other value carries on from wherever the source
// and the held state are, so reads must follow one another. The result is the number of bytes
// delivered, less than `count` when the source runs out.
int32_t TPixelConverterStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count < 1) return 0;
    if (position == 0) {
        source->SetPos(0);
        Restart();
    }
    auto* out = static_cast<uint8_t*>(destination);
    // Owed bytes go out first, both to keep the order and because Convert reuses the place they
    // are kept in. If they fill the request, the loop is not entered and the rest stay owed.
    int32_t done = DeliverOwed(out, count);
    while (done < count) {
        const void* at = nullptr;
        const int32_t available = source->AccessReadBufferNoThrow(&at);
        if (available <= 0) break;
        int32_t produced = 0;
        const int32_t used = Convert(static_cast<const uint8_t*>(at), available, out + done,
                                     count - done, &produced);
        // The source moves on by just the bytes Convert took. Convert may take input and produce
        // nothing, as when it skips padding or stores part of a pixel, and that counts as
        // progress; the loop gives up only when both counts are 0, since otherwise it would spin
        // forever.
        if (used > 0) source->SetPos(used, 1);
        done += produced;
        if (used == 0 && produced == 0) break;
    }
    return done;
}

// Both pixel sizes must lie between 1 and `kMostPixelBytes`, because a split pixel is assembled in
// `carryIn` and its result kept in `carryOut`. Derived constructors work out the sizes from their
// arguments and leave this range check to the base.
TFixedPixelConverter::TFixedPixelConverter(TStream* s, int32_t in, int32_t out,
                                           int32_t bufferSize)
    : TPixelConverterStream(s, bufferSize), inBytes(in), outBytes(out) {
    if (in < 1 || out < 1 || in > kMostPixelBytes || out > kMostPixelBytes)
        ThrowError(kStatusBadParameter);
}

// Everything that depends on the place in the stream goes back to the start of a row: pixels left,
// padding to skip, a half-gathered input pixel and undelivered output. Anything left over would
// shift all the pixels after a rewind.
void TFixedPixelConverter::Restart() {
    pixelsLeft = rowPixels;
    padLeft = 0;
    carried = 0;
    owedFrom = owedTo = 0;
}

// The owed bytes are the range from `owedFrom` up to `owedTo` in `carryOut`, and may take several
// small reads to deliver. With 3-byte output and reads of 1 byte, the first read leaves the range
// 1 to 3, the second moves it to 2 to 3, and the third empties it.
int32_t TFixedPixelConverter::DeliverOwed(uint8_t* out, int32_t room) {
    const int32_t n = std::min(owedTo - owedFrom, room);
    if (n <= 0) return 0;
    std::memcpy(out, carryOut + owedFrom, size_t(n));
    owedFrom += n;
    if (owedFrom == owedTo) owedFrom = owedTo = 0;
    return n;
}

// Counts converted pixels off the current row and, at its end, sets the padding that Convert skips
// next. `n` must not run past the row's end, or the count would miss 0 and the padding would be
// read as pixels; Convert limits its runs for this reason. With `rowPixels` below 1 the source is
// one unbroken run of pixels.
void TFixedPixelConverter::PixelDone(int32_t n) {
    if (rowPixels < 1) return;
    if (pixelsLeft < 1) pixelsLeft = rowPixels; // a row that began before any restart
    pixelsLeft -= n;
    if (pixelsLeft == 0) {
        pixelsLeft = rowPixels;
        padLeft = padBytes;
    }
}

// Each turn does one of three things: skips padding, completes a pixel split between source
// buffers, or converts a run of whole pixels straight into `out`. For 4 bytes in and 3 out with 6
// bytes available, the first pixel is converted at once and the last 2 bytes are carried; the next
// call takes 2 more to complete that pixel. An incomplete pixel at the end of the source is never
// converted.
int32_t TFixedPixelConverter::Convert(const uint8_t* in, int32_t available, uint8_t* out,
                                      int32_t room, int32_t* produced) {
    int32_t used = 0;
    int32_t made = 0;
    while (used < available && made < room) {
        if (padLeft > 0) {
            const int32_t k = std::min(padLeft, available - used);
            used += k;
            padLeft -= k;
            continue;
        }
        // Once a pixel is partly carried, this branch must finish it before any direct run, even
        // if plenty of input is available, or the bytes would go out of step. The break with too
        // few bytes still reports them as used, so the source moves past them.
        if (carried > 0 || available - used < inBytes) {
            // A pixel that straddles two source buffers.
            const int32_t k = std::min(inBytes - carried, available - used);
            std::memcpy(carryIn + carried, in + used, size_t(k));
            carried += k;
            used += k;
            if (carried < inBytes) break;
            carried = 0;
            ConvertPixels(carryIn, carryOut, 1);
            PixelDone(1);
            // A carried pixel may also meet the end of the request. What fits is written and the
            // rest is marked as owed; the request is then full, so BSRead returns before Convert
            // can overwrite `carryOut`.
            const int32_t d = std::min(outBytes, room - made);
            std::memcpy(out + made, carryOut, size_t(d));
            made += d;
            if (d < outBytes) {
                owedFrom = d;
                owedTo = outBytes;
                break;
            }
            continue;
        }
        int32_t n = std::min((available - used) / inBytes, (room - made) / outBytes);
        // A run stops at the end of the row so that PixelDone sees the exact boundary and the
        // padding is skipped before the next pixel.
        if (rowPixels > 0) n = std::min(n, pixelsLeft > 0 ? pixelsLeft : rowPixels);
        // A whole input pixel is present at this point, so `n` is 0 only because less than one
        // output pixel of room is left. With 3-byte output and 10 bytes of room, three pixels fill
        // 9 bytes; the fourth is made in `carryOut`, gives 1 byte now and owes 2.
        if (n == 0) {
            // The request ends inside this pixel: its first bytes now, the rest owed.
            ConvertPixels(in + used, carryOut, 1);
            used += inBytes;
            PixelDone(1);
            const int32_t d = room - made;
            std::memcpy(out + made, carryOut, size_t(d));
            made += d;
            owedFrom = d;
            owedTo = outBytes;
            break;
        }
        ConvertPixels(in + used, out + made, n);
        used += n * inBytes;
        made += n * outBytes;
        PixelDone(n);
    }
    *produced = made;
    return used;
}

// The bytes waiting in the queue belong to the old position and are dropped, then RestartWalk lets
// the derived class reset its own row and bit counters.
void TByteWalkingConverter::Restart() {
    queue.clear();
    queueAt = 0;
    RestartWalk();
}

int32_t TByteWalkingConverter::DeliverOwed(uint8_t* out, int32_t room) {
    const size_t n = std::min(queue.size() - queueAt, size_t(room));
    if (n == 0) return 0;
    std::memcpy(out, queue.data() + queueAt, n);
    queueAt += n;
    if (queueAt == queue.size()) {
        queue.clear();
        queueAt = 0;
    }
    return static_cast<int32_t>(n);
}

// Take may make several bytes from one source byte, or none. `direct` and `room` are set for the
// length of this call, and the walk stops when the room is gone even if input is left. The byte
// last taken counts as used, so output beyond the room has to wait in the queue for DeliverOwed.
// `direct` is cleared at the end because the caller's buffer is only lent for the call.
int32_t TByteWalkingConverter::Convert(const uint8_t* in, int32_t available, uint8_t* out,
                                       int32_t outRoom, int32_t* produced) {
    // The reads drain what is owed before they convert more: the queue is empty here.
    direct = out;
    room = outRoom;
    int32_t used = 0;
    while (used < available && room > 0)
        Take(in[used++]);
    *produced = outRoom - room;
    room = 0;
    direct = nullptr;
    return used;
}

// ---- fixed-size pixels ----

C32To24Cut::C32To24Cut(TStream* s, bool drop) : TFixedPixelConverter(s, 4, 3), dropFirst(drop) {}

// Three neighbouring bytes of each four are kept in their order: bytes 1 to 3 with `dropFirst`,
// otherwise bytes 0 to 2.
void C32To24Cut::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    const int32_t skip = dropFirst ? 1 : 0;
    for (int32_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[skip];
        out[1] = in[skip + 1];
        out[2] = in[skip + 2];
    }
}

C24To32AddLast::C24To32AddLast(TStream* s, uint8_t f) : TFixedPixelConverter(s, 3, 4), fill(f) {}

void C24To32AddLast::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = fill;
    }
}

CGray8ToColor8::CGray8ToColor8(TStream* s, int32_t c, int32_t e)
    : TFixedPixelConverter(s, 1 + std::max(e, 0), std::max(c, 0) + std::max(e, 0)), copies(c),
      extra(e) {}

// The gray byte is written `copies` times and the `extra` bytes behind it follow unchanged. With 3
// copies and 1 extra byte, the pixel 80, 200 becomes 80, 80, 80, 200.
void CGray8ToColor8::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        std::memset(out, in[0], size_t(copies));
        std::memcpy(out + copies, in + 1, size_t(extra));
        in += 1 + extra;
        out += copies + extra;
    }
}

CGray8ToCMYK::CGray8ToCMYK(TStream* s, bool d, uint16_t c, uint16_t m, uint16_t y, uint16_t k,
                           bool a)
    : TFixedPixelConverter(s, a ? 2 : 1, a ? 5 : 4), direct(d), weights{c, m, y, k}, alpha(a) {}

// Each weight is a 16-bit fraction of 65536 applied to the gray, or to its complement when
// `direct` is false. A gray of 55 without `direct` is level 200, and a weight of 32768 makes it
// 200 × 32768 >> 16 = 100. An alpha byte is copied behind the four inks, unweighted.
void CGray8ToCMYK::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    const int32_t step = alpha ? 2 : 1;
    for (int32_t i = 0; i < n; ++i, in += step) {
        const uint32_t level = direct ? in[0] : 255u - in[0];
        for (int k = 0; k < 4; ++k)
            *out++ = static_cast<uint8_t>((level * weights[k]) >> 16);
        if (alpha) *out++ = in[1];
    }
}

CRGB24ToGray8::CRGB24ToGray8(TStream* s, int32_t e)
    : TFixedPixelConverter(s, 3 + std::max(e, 0), 1 + std::max(e, 0)), extra(e) {}

// The weights add up to 257, so white gives 257 × 255 = 65535, which shifts down to exactly 255
// and can't overflow the byte. Pure green gives 151 × 255 >> 8 = 150. Extra bytes are copied
// behind the gray.
void CRGB24ToGray8::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        out[0] = static_cast<uint8_t>((77u * in[0] + 151u * in[1] + 29u * in[2]) >> 8);
        std::memcpy(out + 1, in + 3, size_t(extra));
        in += 3 + extra;
        out += 1 + extra;
    }
}

CCMYK32ToRGB24::CCMYK32ToRGB24(TStream* s, int32_t e)
    : TFixedPixelConverter(s, 4 + std::max(e, 0), 3 + std::max(e, 0)), extra(e) {}

// Each ink and the black are subtracted together from 255, with 0 as the floor. Ink 100 with black
// 50 gives 105; ink 220 with black 50 adds up to 270 and gives 0, where a plain cast would wrap
// round. Extra bytes behind the black are copied.
void CCMYK32ToRGB24::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int k = in[3];
        for (int c = 0; c < 3; ++c)
            out[c] = in[c] + k < 255 ? static_cast<uint8_t>(255 - in[c] - k) : 0;
        std::memcpy(out + 3, in + 4, size_t(extra));
        in += 4 + extra;
        out += 3 + extra;
    }
}

CRGB24ToCMYK::CRGB24ToCMYK(TStream* s, CColorWorld* w, bool a, int32_t mode)
    : TFixedPixelConverter(s, a ? 4 : 3, mode != 0 ? 5 : 4), world(w), sourceAlpha(a),
      alphaMode(mode) {
    if (world) world->AddRef();
}

CRGB24ToCMYK::~CRGB24ToCMYK() {
    if (world) world->Release();
}

void CRGB24ToCMYK::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    const int32_t inStep = sourceAlpha ? 4 : 3;
    for (int32_t i = 0; i < n; ++i, in += inStep) {
        // Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535. MatchColors works
        // on the colour in place, and its four fields then hold the four inks, whose high bytes
        // are written, with `spare` as the last.
        if (world) {
            TSetColor c{uint16_t(in[0] * 257), uint16_t(in[1] * 257), uint16_t(in[2] * 257), 0};
            world->MatchColors(&c, 1);
            *out++ = static_cast<uint8_t>(c.red >> 8);
            *out++ = static_cast<uint8_t>(c.green >> 8);
            *out++ = static_cast<uint8_t>(c.blue >> 8);
            *out++ = static_cast<uint8_t>(c.spare >> 8);
        } else {
            // Without a world, black is what the brightest component lacks of 255, and each ink is
            // its component's distance from that brightest one. The pixel 200, 150, 100 gives 0,
            // 50, 100 and black 55, so at least one of the first three inks is 0.
            const uint8_t m = std::max({in[0], in[1], in[2]});
            *out++ = static_cast<uint8_t>(m - in[0]);
            *out++ = static_cast<uint8_t>(m - in[1]);
            *out++ = static_cast<uint8_t>(m - in[2]);
            *out++ = static_cast<uint8_t>(255 - m);
        }
        if (alphaMode == 1)
            *out++ = in[inStep - 1];
        else if (alphaMode != 0)
            *out++ = 255;
    }
}

CRGBtoBGR::CRGBtoBGR(TStream* s, int32_t rowBytes, int32_t pixelsPerRow)
    : TFixedPixelConverter(s, 3, 3) {
    // Rows are set only when the source row is longer than its pixels. Ten pixels take 30 bytes,
    // so a row of 32 has 2 pad bytes to skip; the output rows come out packed at 30 bytes.
    // Otherwise the source is read as one unbroken run.
    if (pixelsPerRow > 0 && (int64_t{pixelsPerRow} * 24 + 7) / 8 < rowBytes)
        SetRows(pixelsPerRow, rowBytes - 3 * pixelsPerRow);
}

void CRGBtoBGR::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

C32bppOrderSwapper::C32bppOrderSwapper(TStream* s, int32_t p0, int32_t p1, int32_t p2, int32_t p3)
    : TFixedPixelConverter(s, 4, 4), positions{p0, p1, p2, p3} {
    for (int32_t p : positions)
        if (p < 0 || p > 3) ThrowError(kStatusBadParameter);
}

// `positions[i]` is the source byte that goes to output byte i, so 3, 2, 1, 0 reverses the pixel;
// a position may be repeated. `in` and `out` must be separate memory, because output bytes are
// written before all the input bytes are read.
void C32bppOrderSwapper::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, in += 4, out += 4) {
        out[0] = in[positions[0]];
        out[1] = in[positions[1]];
        out[2] = in[positions[2]];
        out[3] = in[positions[3]];
    }
}

CRGB16ToRGB24::CRGB16ToRGB24(TStream* s, bool top) : TFixedPixelConverter(s, 2, 3), topBitUnused(top) {}

void CRGB16ToRGB24::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, in += 2, out += 3) {
        // The two bytes form a value with the low byte first. The three 5-bit fields are read from
        // bits 10, 5 and 0; when the top bit is in use, the fields sit one bit higher and the
        // shift drops the lowest bit. Repeating a field's top bits below it widens it to the full
        // range: 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
        uint32_t v = in[0] | (uint32_t{in[1]} << 8);
        if (!topBitUnused) v >>= 1;
        const uint32_t c[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>((c[k] << 3) | (c[k] >> 2));
    }
}

CDepth16To8::CDepth16To8(TStream* s, int32_t, int32_t, int32_t) : TFixedPixelConverter(s, 2, 1) {}

// Keeps the first byte of each two-byte sample and drops the second, without rounding. The
// constructor's three numbers play no part.
void CDepth16To8::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        out[i] = in[2 * i];
}

CDivideAlphaOut::CDivideAlphaOut(TStream* s) : TFixedPixelConverter(s, 4, 4) {}

// Alpha is the first byte and is kept; the other three are divided by it. With alpha 128, a colour
// of 64 becomes 64 × 255 / 128 = 127, and a colour of 200 would become 398 and is held at 255.
// Alpha 0 must be kept out of the division, and 255 would change nothing.
void CDivideAlphaOut::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i, in += 4, out += 4) {
        const uint32_t a = in[0];
        out[0] = in[0];
        for (int k = 1; k < 4; ++k)
            out[k] = a == 0 || a == 255 ? in[k]
                                        : static_cast<uint8_t>(std::min(in[k] * 255u / a, 255u));
    }
}

// Every byte is inverted alone, so the unit is one byte rather than a four-byte pixel. No unit can
// then straddle a buffer, and nothing is carried or owed.
CCMYK32Inverter::CCMYK32Inverter(TStream* s) : TFixedPixelConverter(s, 1, 1) {}

void CCMYK32Inverter::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    // 255 − b is b with every bit flipped: eight bytes at a time.
    int32_t i = 0;
    // Copying through memcpy lets `in` and `out` have any alignment, and since each bit flips on
    // its own, the byte order of the word doesn't matter. The loop below does the last bytes, 7 at
    // most.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        word = ~word;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = static_cast<uint8_t>(~in[i]);
}

namespace {

// Picks one of three values by the pixel's alpha: the first for 0, the last for 255, the middle
// one for anything between. A position of −1 means the pixel has no alpha and counts as fully
// opaque.
uint8_t MaskValue(const uint8_t* pixel, int32_t alphaPosition, const uint8_t (&values)[3]) {
    if (alphaPosition < 0) return values[2];
    const uint8_t a = pixel[alphaPosition];
    return a == 0 ? values[0] : a == 255 ? values[2] : values[1];
}

void RequireAlphaPosition(int32_t pixelBytes, int32_t alphaPosition) {
    if (pixelBytes < 1 || pixelBytes > kMostPixelBytes || alphaPosition < -1 ||
        alphaPosition >= pixelBytes)
        ThrowError(kStatusBadParameter);
}

} // namespace

CBitmapAlphaMaskGrayAlpha::CBitmapAlphaMaskGrayAlpha(TStream* s, int32_t pixelBytes,
                                                     int32_t alpha, uint8_t t, uint8_t p,
                                                     uint8_t o)
    : TFixedPixelConverter(s, pixelBytes, 2), alphaPosition(alpha), values{t, p, o} {
    RequireAlphaPosition(pixelBytes, alpha);
}

// The first output byte is a constant 0 and the second is 255 or 0. The chosen mask value matters
// only as zero or not: with values 0, 1, 1 an alpha of 7 gives 255.
void CBitmapAlphaMaskGrayAlpha::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    const int32_t step = inBytesOf();
    for (int32_t i = 0; i < n; ++i, in += step, out += 2) {
        out[0] = 0;
        out[1] = MaskValue(in, alphaPosition, values) != 0 ? 255 : 0;
    }
}

// ---- byte walkers ----

CDepthTo8::CDepthTo8(TStream* s, int32_t d, int32_t pixelsPerRow, int32_t samplesPerPixel,
                     int32_t rowBytes)
    : TByteWalkingConverter(s), depth(d) {
    RequireSampleDepth(d, false);
    const int64_t samples = int64_t{pixelsPerRow} * samplesPerPixel;
    // The limit on samples keeps the row's bit count within 32 bits at any depth allowed here. A
    // row must have at least one sample, since Take notices a row's end when the count falls to 0.
    if (pixelsPerRow < 1 || samplesPerPixel < 1 || samples > INT32_MAX / 8)
        ThrowError(kStatusBadParameter);
    rowSamples = static_cast<int32_t>(samples);
    padBytes = RowPadBytes(rowBytes, depth, rowSamples);
    samplesLeft = rowSamples;
}

void CDepthTo8::RestartWalk() {
    samplesLeft = rowSamples;
    padLeft = 0;
}

// Samples are taken from the top bits down, and a new row starts on a new byte. With 10 one-bit
// samples in a row of 4 bytes, the first byte gives 8, the second gives 2 and its other 6 bits are
// dropped, and the next 2 bytes are skipped as padding.
void CDepthTo8::Take(uint8_t byte) {
    if (padLeft > 0) {
        --padLeft;
        return;
    }
    const uint32_t mask = (1u << depth) - 1;
    for (int32_t shift = 8 - depth; shift >= 0 && samplesLeft > 0; shift -= depth) {
        Put(SpreadSample((byte >> shift) & mask, depth));
        --samplesLeft;
    }
    if (samplesLeft == 0) {
        samplesLeft = rowSamples;
        padLeft = padBytes;
    }
}

CPadRows::CPadRows(TStream* s, int32_t sourceRowBytes, int32_t outputRowBytes)
    : TByteWalkingConverter(s, outputRowBytes > 0 ? outputRowBytes : 1), sourceRow(sourceRowBytes),
      outputRow(outputRowBytes) {
    if (sourceRowBytes < 1 || outputRowBytes < 1) ThrowError(kStatusBadParameter);
}

// Bytes past the output row are dropped and a short row is filled up when its last source byte
// arrives. Source rows of 5 and output rows of 8 give 5 bytes and 3 zeros; source rows of 8 and
// output rows of 6 lose their last 2 bytes. A source that ends inside a row gets no filling.
void CPadRows::Take(uint8_t byte) {
    if (column < outputRow) Put(byte);
    if (++column < sourceRow) return;
    // The output row's remaining bytes are zeros, never what the memory held before.
    for (int32_t i = sourceRow; i < outputRow; ++i)
        Put(0);
    column = 0;
}

TMaskBitConverter::TMaskBitConverter(TStream* s, int32_t bytes, int32_t pixelsPerRow)
    : TByteWalkingConverter(s), pixelBytes(bytes), rowPixels(pixelsPerRow) {
    if (bytes < 1 || bytes > kMostPixelBytes || pixelsPerRow < 1) ThrowError(kStatusBadParameter);
}

void TMaskBitConverter::RestartWalk() {
    have = inRow = bitCount = 0;
    bits = 0;
}

// Gathers a whole pixel, asks PixelBit for its bit and packs the bits from the top down. A byte is
// put out when it is full or the row ends, so rows never share one: 10 pixels make 2 bytes, the
// second using just its top 2 bits, with zeros below.
void TMaskBitConverter::Take(uint8_t byte) {
    pixel[have++] = byte;
    if (have < pixelBytes) return;
    have = 0;
    if (PixelBit(pixel)) bits = static_cast<uint8_t>(bits | (0x80u >> bitCount));
    ++bitCount;
    ++inRow;
    if (bitCount == 8 || inRow == rowPixels) {
        Put(bits);
        bits = 0;
        bitCount = 0;
        if (inRow == rowPixels) inRow = 0;
    }
}

CConvertToMask::CConvertToMask(TStream* s, int32_t bytes, int32_t pixelsPerRow, uint8_t k)
    : TMaskBitConverter(s, bytes, pixelsPerRow), key(k) {}

// The bit is set only when every byte of the pixel equals the key. With key 255, the pixel 255,
// 255, 255 gives 1 and 255, 255, 254 gives 0.
bool CConvertToMask::PixelBit(const uint8_t* p) {
    for (int32_t i = 0; i < pixelBytes; ++i)
        if (p[i] != key) return false;
    return true;
}

CBitmapAlphaMaskBit::CBitmapAlphaMaskBit(TStream* s, int32_t bytes, int32_t alpha,
                                         int32_t pixelsPerRow, uint8_t t, uint8_t p, uint8_t o)
    : TMaskBitConverter(s, bytes, pixelsPerRow), alphaPosition(alpha), values{t, p, o} {
    RequireAlphaPosition(bytes, alpha);
}

bool CBitmapAlphaMaskBit::PixelBit(const uint8_t* p) {
    return MaskValue(p, alphaPosition, values) != 0;
}

CCLUTNToDirect::CCLUTNToDirect(TStream* s, Sorvex::ICLUT* t, int32_t d, bool alpha, bool keep,
                               int32_t pixelsPerRow, int32_t rowBytes)
    : TByteWalkingConverter(s), table(t), depth(d), alphaSamples(alpha), keepAlpha(keep) {
    if (!table) ThrowError(kStatusMissing);
    RequireSampleDepth(d, true);
    const int64_t samples = int64_t{pixelsPerRow} * (alpha ? 2 : 1);
    if (pixelsPerRow < 1 || samples > INT32_MAX / 8) ThrowError(kStatusBadParameter);
    rowSamples = static_cast<int32_t>(samples);
    padBytes = RowPadBytes(rowBytes, depth, rowSamples);
    samplesLeft = rowSamples;
    // The reference is taken last, after all the checks. A constructor that throws gets no call of
    // its own destructor, so a reference taken earlier would never be released.
    table->AddRef();
}

CCLUTNToDirect::~CCLUTNToDirect() {
    table->Release();
}

// Reads the table once, at the first source byte, into packed bytes of `channels` per entry; a
// restart keeps the result. Components are scaled by 255 and rounded, so 0.5 gives 128, and values
// outside 0 to 1 are held at the ends. Only the entries GetEntries reports are kept.
void CCLUTNToDirect::BuildTable() {
    built = true;
    const int32_t n = std::max(table->Count(), 0);
    channels = std::clamp(table->ChannelCount(), 0, kMostPixelBytes);
    if (n == 0 || channels == 0) return;
    std::vector<float> floats(size_t(n) * size_t(channels));
    const int32_t got = std::clamp(table->GetEntries(0, n, floats.data()), 0, n);
    bytes.resize(size_t(got) * size_t(channels));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const double v = std::floor(double(floats[i]) * 255.0 + 0.5);
        bytes[i] = static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v);
    }
}

void CCLUTNToDirect::RestartWalk() {
    samplesLeft = rowSamples;
    padLeft = 0;
    inRow = 0;
}

// With alpha samples a row alternates index and alpha, so an odd `inRow` is an alpha; it is
// widened to a byte or dropped. An index becomes the bytes of its table entry, and an index past
// the table gives zeros, still `channels` of them, so that the output pixel keeps its size. At
// depth 4 with an RGB table, index 3 and alpha 15 give the three bytes of entry 3 and then 255.
void CCLUTNToDirect::Sample(uint32_t s) {
    if (alphaSamples && (inRow & 1) != 0) {
        if (keepAlpha) Put(SpreadSample(s, depth));
        return;
    }
    for (int32_t k = 0; k < channels; ++k) {
        const size_t at = size_t(s) * size_t(channels) + size_t(k);
        Put(at < bytes.size() ? bytes[at] : 0);
    }
}

void CCLUTNToDirect::Take(uint8_t byte) {
    if (!built) BuildTable();
    if (padLeft > 0) {
        --padLeft;
        return;
    }
    const uint32_t mask = (1u << depth) - 1;
    for (int32_t shift = 8 - depth; shift >= 0 && samplesLeft > 0; shift -= depth) {
        Sample((byte >> shift) & mask);
        ++inRow;
        --samplesLeft;
    }
    if (samplesLeft == 0) {
        samplesLeft = rowSamples;
        padLeft = padBytes;
        inRow = 0;
    }
}

// May be called before the first read: until the table is built, the channel count is asked of the
// table itself with the same limits. Null pointers are passed over, and `code` keeps its old value
// for a kind not listed.
void CCLUTNToDirect::GetOutputFormat(int32_t* bitsPerComponent, int32_t* bitsPerPixel,
                                     CStr* code) {
    const int32_t ch = built ? channels : std::clamp(table->ChannelCount(), 0, kMostPixelBytes);
    if (bitsPerComponent) *bitsPerComponent = 8;
    if (bitsPerPixel) *bitsPerPixel = (ch + (keepAlpha ? 1 : 0)) * 8;
    if (!code) return;
    switch (table->ColorKind()) {
    case Sorvex::kBitmapGray: *code = keepAlpha ? "ga" : "g"; break;
    case Sorvex::kBitmapRGB: *code = keepAlpha ? "rgba" : "rgb"; break;
    case Sorvex::kBitmapCMYK: *code = keepAlpha ? "cmyka" : "cmyk"; break;
    default: break;
    }
}

// ---- matching through a colour world ----

namespace {

// Bounds the pixels given to the world in one call, and so the size of the two scratch buffers and
// of the row byte sums, however large the read.
constexpr int32_t kMostMatchedRun = 4096;

// The 0-based place of the letter in the code, ignoring case; -1 when it is not there.
int32_t PlaceOf(const std::string& code, char letter) {
    for (size_t i = 0; i < code.size(); ++i)
        if (code[i] == letter || code[i] == letter - 'a' + 'A') return static_cast<int32_t>(i);
    return -1;
}

// Only lower-case letters count against it, so other characters don't matter. An empty code is not
// capitals.
bool AllCapitals(const std::string& code) {
    if (code.empty()) return false;
    for (char ch : code)
        if (ch >= 'a' && ch <= 'z') return false;
    return true;
}

} // namespace

// Works out and checks both pixel formats before the stream is built, since the base constructor
// already needs the two pixel sizes. `positions[j]` is the source byte that supplies byte j of the
// pixel shown to the world, or −1 for none. Source code "bgra" looked up as "argb" gives 3, 2, 1,
// 0.
struct CColorWorldConverter::TPlan {
    int32_t sourceBytes = 0, sourceLayout = 0, sourceBits = 0;
    int32_t positions[4] = {-1, -1, -1, -1};
    int32_t channels = 0, sourceAlphaAt = -1;
    bool premultiplied = false, complement = false;
    int32_t outputBytes = 0, outputLayout = 0, outputBits = 0, outputAlphaAt = -1;
    bool outputPremultiplied = false;
    std::string outputCode;

    TPlan(int32_t sKind, int32_t sAlpha, int32_t sBits, const CStr* sCode, int32_t oKind,
          int32_t oAlpha, int32_t oBits, const CStr* oCode) {
        const std::string code = sCode ? sCode->ToUTF8() : std::string();
        auto letters = [&](const char* names) {
            channels = 0;
            for (const char* p = names; *p; ++p)
                positions[channels++] = *p == '-' ? -1 : PlaceOf(code, *p);
        };
        sourceBits = sBits;
        if (sKind == 4 && sAlpha != 0) {
            if (code == "rgba" || code == "RGBA") {
                channels = 4;
                for (int32_t j = 0; j < 4; ++j)
                    positions[j] = j;
                sourceAlphaAt = 3;
                sourceLayout = 0x2081;
            } else {
                letters("argb");
                sourceAlphaAt = 0;
                sourceLayout = 0x1881;
            }
        } else if (sKind == 4 && sBits == 32) {
            letters("-rgb");
            sourceLayout = 0x0801;
        } else if (sKind == 4) {
            letters("rgb");
            sourceLayout = 0x2001;
        } else if (sKind == 5) {
            letters("cmyk");
            sourceLayout = 0x0802;
            sourceBits = 32;
        } else if (sKind == 6 || sKind == 8) {
            letters("lab");
            sourceLayout = 0x2001;
            sourceBits = 24;
        } else {
            ThrowError(kStatusBadParameter);
        }
        sourceBytes = sKind == 5 ? 4 : (sKind == 6 || sKind == 8) ? 3 : sBits / 8;
        // The world reads whole bytes of exactly these pixels.
        if (sourceBytes < channels || sourceBytes > kMostPixelBytes || sourceBits != sourceBytes * 8)
            ThrowError(kStatusBadParameter);
        premultiplied = sAlpha == 2;
        const bool capitals = AllCapitals(code);
        complement = capitals && oKind == 5;

        const std::string given = oCode ? oCode->ToUTF8() : std::string();
        outputPremultiplied = oAlpha == 2;
        if (oKind == 4 && oAlpha != 0) {
            if (given == "rgba" || given == "RGBA") {
                outputCode = "rgba";
                outputLayout = 0x2081;
                outputAlphaAt = outputPremultiplied ? 3 : -1;
            } else {
                outputCode = "argb";
                outputLayout = 0x1881;
                outputAlphaAt = outputPremultiplied ? 0 : -1;
            }
            // In the RGB branches an alpha place is set only for premultiplied output; with −1
            // there, ConvertRun returns the world's bytes as they are. CMYK with alpha has 5
            // output bytes while the world writes 4, so its alpha is always filled in by
            // ConvertRun.
            outputBytes = 4;
        } else if (oKind == 4 && oBits == 24) {
            outputCode = "rgb";
            outputLayout = 0x2001;
            outputBytes = 3;
        } else if (oKind == 4) {
            outputCode = "srgb";
            outputLayout = 0x0801;
            outputBytes = 4;
        } else if (oKind == 5) {
            outputCode = oAlpha != 0 ? "cmyka" : "cmyk";
            outputLayout = 0x0802;
            outputBytes = oAlpha != 0 ? 5 : 4;
            outputAlphaAt = oAlpha != 0 ? 4 : -1;
        } else {
            ThrowError(kStatusBadParameter);
        }
        outputBits = oKind == 4 ? oBits : 32;
        // The world writes pixels no larger than the output's into the reader's buffer.
        if (oKind == 4 && outputBits != outputBytes * 8) ThrowError(kStatusBadParameter);
        if (oKind == 4 && capitals)
            for (char& ch : outputCode)
                ch = static_cast<char>(ch - 'a' + 'A');
    }
};

CColorWorldConverter::CColorWorldConverter(TStream* s, int32_t sKind, int32_t sAlpha,
                                           int32_t sBits, const CStr* sCode, int32_t oKind,
                                           int32_t oAlpha, int32_t oBits, const CStr* oCode,
                                           CColorWorld* w)
    : CColorWorldConverter(s, TPlan(sKind, sAlpha, sBits, sCode, oKind, oAlpha, oBits, oCode), w) {}

// The plan is a temporary of the delegating constructor, so all that is needed from it is copied
// into members here.
CColorWorldConverter::CColorWorldConverter(TStream* s, const TPlan& p, CColorWorld* w)
    : TFixedPixelConverter(s, p.sourceBytes, p.outputBytes), world(w), sourceBytes(p.sourceBytes),
      sourceLayout(p.sourceLayout), sourceBits(p.sourceBits),
      positions{p.positions[0], p.positions[1], p.positions[2], p.positions[3]},
      channels(p.channels), sourceAlphaAt(p.sourceAlphaAt),
      sourceAlphaByte(p.sourceAlphaAt >= 0 ? p.positions[p.sourceAlphaAt] : -1),
      premultiplied(p.premultiplied), complement(p.complement), rearrange(false),
      outputBytes(p.outputBytes), outputLayout(p.outputLayout), outputBits(p.outputBits),
      outputAlphaAt(p.outputAlphaAt), outputPremultiplied(p.outputPremultiplied),
      outputCode(p.outputCode) {
    if (!world) ThrowError(kStatusMissing);
    // Source pixels are copied only when something must change: inks complemented, alpha divided
    // out, or bytes out of order. A slot without a source byte is no reason by itself: positions
    // −1, 1, 2, 3 let the world read the source buffer directly.
    rearrange = complement || (premultiplied && sourceAlphaByte >= 0);
    for (int32_t j = 0; j < channels; ++j)
        if (positions[j] >= sourceBytes) positions[j] = -1;
    for (int32_t j = 0; j < channels; ++j)
        if (positions[j] >= 0 && positions[j] != j) rearrange = true;
    if (sourceAlphaByte >= sourceBytes) sourceAlphaByte = -1;
    world->AddRef();
}

CColorWorldConverter::~CColorWorldConverter() {
    world->Release();
}

void CColorWorldConverter::GetOutputFormat(int32_t* bitsPerComponent, int32_t* bitsPerPixel,
                                           CStr* code) {
    if (bitsPerComponent) *bitsPerComponent = 8;
    if (bitsPerPixel) *bitsPerPixel = outputBytes * 8;
    if (code) *code = outputCode.c_str();
}

void CColorWorldConverter::ConvertPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    while (n > 0) {
        const int32_t run = std::min(n, kMostMatchedRun);
        ConvertRun(in, out, run);
        in += size_t(run) * size_t(sourceBytes);
        out += size_t(run) * size_t(outputBytes);
        n -= run;
    }
}

// Does one run in up to three steps: put the source pixels in the world's order in `work` if
// needed, match them as a bitmap one row high, then fill in the output alpha. Both scratch buffers
// only grow, and are reused from run to run.
void CColorWorldConverter::ConvertRun(const uint8_t* in, uint8_t* out, int32_t n) {
    const uint8_t* pixels = in;
    if (rearrange) {
        const size_t need = size_t(n) * size_t(sourceBytes);
        if (work.size() < need) work.resize(need);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = in + size_t(i) * size_t(sourceBytes);
            uint8_t* q = work.data() + size_t(i) * size_t(sourceBytes);
            for (int32_t j = 0; j < channels; ++j)
                if (positions[j] >= 0)
                    q[j] = complement ? static_cast<uint8_t>(255 - p[positions[j]]) : p[positions[j]];
            if (premultiplied && sourceAlphaAt >= 0) {
                const uint32_t a = q[sourceAlphaAt];
                if (a != 0)
                    for (int32_t j = 0; j < channels; ++j)
                        if (j != sourceAlphaAt && positions[j] >= 0)
                            q[j] = static_cast<uint8_t>(std::min(q[j] * 255u / a, 255u));
            }
        }
        pixels = work.data();
    }
    const int32_t worldOutBytes = outputBits / 8;
    uint8_t* target = out;
    // When the world's pixel is smaller than the output's, it can't be matched straight into
    // `out`: 4-byte pixels would lie at the wrong places among 5-byte ones. They go to `matched`
    // and are spread out below.
    if (outputAlphaAt >= 0 && worldOutBytes != outputBytes) {
        const size_t need = size_t(n) * size_t(worldOutBytes);
        if (matched.size() < need) matched.resize(need);
        target = matched.data();
    }
    HostColour::CMBitmap from;
    from.image = const_cast<uint8_t*>(pixels);
    from.width = n;
    from.height = 1;
    from.rowBytes = n * sourceBits / 8;
    from.pixelSize = sourceBits;
    from.space = uint32_t(sourceLayout);
    HostColour::CMBitmap to;
    to.image = target;
    to.width = n;
    to.height = 1;
    to.rowBytes = n * outputBits / 8;
    to.pixelSize = outputBits;
    to.space = uint32_t(outputLayout);
    // A world that fails writes nothing: its pixels come out black, never earlier memory.
    if (world->MatchBitmap(&from, &to) != 0)
        std::memset(target, 0, size_t(n) * size_t(target == out ? outputBytes : worldOutBytes));
    if (outputAlphaAt < 0) return;
    // The output alpha, and the colour multiplied by it when the output is premultiplied.
    const bool inPlace = target == out;
    // Alpha comes from the untouched source pixel, or is 255 if there is none. For CMYK with
    // alpha, bytes 0 to 3 come from the world and byte 4 is the alpha. In place with alpha first,
    // `next` steps over byte 0 so that colours 1 to 3 keep their places. Premultiplied output
    // scales the colour: 200 at alpha 128 gives 200 × 128 / 255 = 100.
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t alpha =
            sourceAlphaByte >= 0 ? in[size_t(i) * size_t(sourceBytes) + size_t(sourceAlphaByte)] : 255;
        const uint8_t* w = target + size_t(i) * size_t(worldOutBytes);
        uint8_t* o = out + size_t(i) * size_t(outputBytes);
        int32_t next = 0;
        uint8_t colour[kMostPixelBytes];
        std::memcpy(colour, w, size_t(std::min(worldOutBytes, kMostPixelBytes)));
        for (int32_t k = 0; k < outputBytes; ++k) {
            if (k == outputAlphaAt) {
                o[k] = static_cast<uint8_t>(alpha);
                if (inPlace) ++next; // the world's byte there is passed over
                continue;
            }
            const uint8_t v = next < worldOutBytes ? colour[next] : 0;
            ++next;
            o[k] = outputPremultiplied && alpha != 0 && alpha != 255
                       ? static_cast<uint8_t>(v * alpha / 255)
                       : v;
        }
    }
}
