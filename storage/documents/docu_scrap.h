// CDocuScrap: a small stand-in for a scrap document (the clipboard's document) that answers its
// properties and passes its open and close messages on to it. Destroying the stand-in closes the
// real document.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

class CDocument;

constexpr uint32_t kCDocuScrapClassTag = ClassId(256); // 0x80042
// The messages the stand-in passes on.
constexpr uint32_t kMsgScrapOpenDocument = 0x7D080;
constexpr uint32_t kMsgScrapForwarded = 0x7D160;

class CDocuScrap : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Takes a reference of the real document.
    explicit CDocuScrap(CDocument* real);
    ~CDocuScrap() override;

    CDocument* RealScrap() const { return real; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Hands the message to the real document.
    int32_t ForwardMessages(TMessage* message);

private:
    CDocument* real; // counted
};
