// Test support: text objects (Draw > Text) made on a drawing as the text tool makes them, and
// the part of the drawing's small text that one shows. Shared by the tests and benchmarks that
// type into text objects.
#pragma once

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/tools/text_tool.h"
#include "word/small_text.h"

#include <string>
#include <vector>

namespace draw_testing {

// A text object made in front of the drawing's objects: its words are the creation's data.
// False when the drawing refuses it.
inline bool MakeTextObject(CDrawContents* drawing, const char16_t* words) {
    TempRef<CStr> string;
    string.Attach(new CStr(words));
    TValue text;
    text.Set(string.Get(), kTypeCStr);
    TValue frameClass(kTypeTag, kCTextDToolClassTag);
    TValue empty;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemCreateClass, &frameClass, true);
    create.AddElement(kElemData, &text, true);
    create.AddElement(kElemResult, &empty, true);
    return drawing->Message(&create) >= 0;
}

// The part of the drawing's small text that the text object at `index` shows, 0 for none.
inline uint32_t TextObjectPart(CDrawContents* drawing, int32_t index) {
    if (!drawing || index < 1 || drawing->ObjectDataSize(index) < kTextFrameRecordBytes) return 0;
    std::vector<uint8_t> record(kTextFrameRecordBytes);
    drawing->GetObjectData(index, record.data(), kTextFrameRecordBytes, nullptr);
    THandle handle(record.data());
    return CTextDTool::PartOf(&handle);
}

// The words of the text object at `index`, or "(none)".
inline std::u16string TextObjectWords(CDrawContents* drawing, int32_t index) {
    CSmallText* words = drawing ? drawing->GetSmallText(false) : nullptr;
    const uint32_t part = TextObjectPart(drawing, index);
    return words && part && words->PartExists(part) ? words->Text(part) : std::u16string(u"(none)");
}

} // namespace draw_testing
