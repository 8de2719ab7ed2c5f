// CConvert2PNG: the translator that makes a PNG picture of whatever a token shows through a
// view (a drawing copied to the clipboard, for example): the token's view draws itself into an
// offscreen picture of its size, one point to a pixel, with a transparent background, and the
// picture is written as PNG into the translation's stream or file. Other programs paste the
// picture from the clipboard as "image/png".
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class TMessage;

constexpr uint32_t kCConvert2PNGClassTag = 0x00324842;
// The picture's sides, in pixels, are at most this long: a larger view is drawn smaller.
constexpr int32_t kPNGPictureMaxSide = 4096;
// The token shows nothing through a view.
constexpr int32_t kStatusNoViewToConvert = static_cast<int32_t>(0x80326018);

class CConvert2PNG : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CConvert2PNG(CBaseTranslators* owner = nullptr);

    // The translate request: the token's view as a PNG picture into the request's stream (or
    // file, given the extension "png"). 0 once written; throws when the token has no single
    // view or the picture cannot be made.
    int32_t Translate(TMessage* message);
};
