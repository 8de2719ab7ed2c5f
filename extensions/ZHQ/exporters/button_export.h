// CZHQButtonExport: a button written as HTML form controls, on a page of its own or into the
// stream of the page that holds it: a push button, a group of radio buttons, a check box or a
// pop-up menu. Labels of radio buttons and check boxes are formatted text, written by the HTML
// text writer through `XButtonTextAccess`, a text access over the button's item texts. Every
// item text is outside data: it is written escaped, in attribute values and in text alike.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>
#include <vector>

class CMivoComponent;
class CObject;
class TMessage;
class TStream;

namespace ZHQ {

constexpr uint32_t kCZHQButtonExportClassTag = 0x2B90842;

// The note of a button written as controls in an overlapped container.
constexpr int32_t kNoteZHQOverlappedButton = 2;
// The layout object of a radio group: asked of the button, it gives one rectangle per item.
constexpr uint32_t kMsgBtLayoutObject = 0x1451864;
constexpr uint32_t kElemBtLayoutKind = 0x1451857;
constexpr uint32_t kElemBtLayoutAnswer = 0x1451887;
constexpr uint32_t kClassBtLayout = 0x14519F7;
constexpr uint32_t kPropBtItemRects = 0x1D4E01A;

// What the export reads of a button, through the properties that every button answers (its
// class is the button module's own): kind 1 push button, 2 radio buttons, 3 check box, 4 pop-up
// menu, 5 invisible; the item texts; the value (the chosen item, or non-zero when checked);
// the layout of a radio group; the alignment of any other kind.
struct TButtonFacts {
    CMivoComponent* button = nullptr; // not counted
    int16_t kind = 0;
    std::vector<std::u16string> items;
    int32_t value = 0;
    int16_t layout = 0;
    uint32_t alignment = 0; // its four-character code across; 0 for radio buttons

    // False for an object that is no button.
    bool Read(CObject* object);
};

// The item texts of one button as a text access: item n alone, or every item for n = 0. Each
// item is one run in the button's character style.
class XButtonTextAccess final : public ISorvexTextAccess, public IVLTextAccessStyleInfo {
public:
    XButtonTextAccess(const TButtonFacts& button, int32_t item);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return kTextAccessUnicode; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override;
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override { return 0; }

    // The document's default character style, one use of it registered in its list.
    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument*) override { return 0; }

private:
    ~XButtonTextAccess();
    std::u16string CurrentText() const;

    int32_t refCount = 1;
    CMivoComponent* button; // counted
    std::vector<std::u16string> items;
    int32_t first;
    int32_t last;
    int32_t current;
    int32_t position = 0;
};

class CZHQButtonExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQButtonExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;

    // The translate message: the button's controls into the message's stream, or a whole page
    // into its file. Answers 0; failures are thrown.
    int32_t Translate(TMessage* message);
    // Whether the button can be written as controls where the message puts it.
    static bool CanWriteHTML(const TMessage* message);
    // The controls of the button (its wrapper and its kind's content) at the scale (16.16).
    static void WriteBody(const TButtonFacts& button, TStream* stream, int32_t scale);
    // The button's alignment in its container box across and down (the boxes' codes: 1 left or
    // top, 2 centre, 3 right or bottom, 0 none), as the screen draws it: radio buttons keep the
    // places of their items; every other kind stands by its own alignment across (left, centre
    // or right) and centred down.
    static void Alignment(const TButtonFacts& button, int32_t* horizontal, int32_t* vertical);

private:
    int32_t horizontalScale = 0x10000;
    int32_t verticalScale = 0x10000;
};

} // namespace ZHQ
