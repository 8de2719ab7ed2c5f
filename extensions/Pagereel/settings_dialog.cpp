#include "extensions/Pagereel/settings_dialog.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Pagereel/present_modal_cmd.h"
#include "extensions/Pagereel/show_codes.h"
#include "storage/documents/mivo_document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Pagereel {

namespace {

// The dialog's OK.
constexpr int32_t kAnswerOK = 1;
// The ranges a field's number must lie in: a scale factor above 0 and up to 100, an offset of
// at most 30000 pixels either way, a page time of up to an hour.
constexpr double kLargestScale = 100.0;
constexpr double kLargestOffset = 30000.0;
constexpr double kLongestPageTime = 3600.0;
// Digits after the point a field shows.
constexpr int kFieldDecimals = 4;

// A number as a field shows it: up to four decimals, no trailing zeros.
std::u16string FieldText(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", kFieldDecimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return std::u16string(text.begin(), text.end());
}

std::u16string FixedText(int32_t fixed) {
    return FieldText(static_cast<double>(fixed) / 65536.0);
}

std::u16string PageTimeText(double seconds) {
    return seconds > 0 ? FieldText(seconds) : std::u16string();
}

void SetText(TRecord* record, uint32_t tag, const std::u16string& text) {
    TempRef<CStr> string(new CStr(text.c_str()));
    TValue value(string.Get(), kTypeCStr);
    record->SetElement(tag, &value, true);
}

// The record's text under the tag, or false when it has none.
bool TextOf(TRecord* record, uint32_t tag, std::u16string* out) {
    TempRef<TValue> value(record->LookupElement(tag));
    if (!value || value->IsEmpty()) return false;
    TempRef<CStr> string(value->AcquireStr());
    if (!string) return false;
    *out = string->ToUTF16();
    return true;
}

int32_t ToFixed(double value) {
    return static_cast<int32_t>(std::floor(value * 65536.0 + 0.5));
}

// The field's number when the user changed its text (a text the value itself would show
// stands for that value, which a round trip through the text could move).
bool ChangedNumber(TRecord* record, uint32_t tag, const std::u16string& shown, double least,
                   double largest, double* out) {
    std::u16string text;
    if (!TextOf(record, tag, &text) || text == shown) return false;
    double number = 0;
    if (!ReadFieldNumber(text.c_str(), &number) || number < least || number > largest) return false;
    *out = number;
    return true;
}

void Give(CPresentModalCmd* command, uint32_t tag, const TValue& value) {
    // A value the command refuses in its present mode is left out.
    command->SetProperty(tag, &value, nullptr);
}

void GiveFixed(CPresentModalCmd* command, uint32_t tag, double number) {
    Give(command, tag, TValue(kTypeFixedValue, static_cast<uint32_t>(ToFixed(number))));
}

CMivoDocument* FrontDocument() {
    if (!CObject::IsA(gDesktop, kCDesktopClassTag)) return nullptr;
    CWindow* front = static_cast<CDesktop*>(gDesktop)->FrontDocumentWindow();
    CObject* data = front ? front->WindowData() : nullptr;
    return CObject::IsA(data, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(data) : nullptr;
}

// The menu's command: the settings of the front window's document; without one the command is
// not available.
void SettingsMessage(TMessage* message, uint32_t) {
    CMivoDocument* document = FrontDocument();
    if (!document) ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    document->AddRef();
    TempRef<CMivoDocument> hold(document);
    ShowSettingsDialog(document);
}
TMsgReg sSettingsMessage(kMsgShowSettings, &SettingsMessage);
// The menu asks first: without a document in front there are no settings to show.
TMsgReg sSettingsQuery(kMsgShowSettings | kMsgQueryBit, &SettingsMessage);

} // namespace

bool ReadFieldNumber(const char16_t* text, double* out) {
    if (!text) return false;
    std::string plain;
    for (const char16_t* c = text; *c; ++c) {
        if (*c == u' ') continue;
        if (*c > 0x7F) return false;
        plain.push_back(*c == u',' ? '.' : static_cast<char>(*c));
    }
    if (plain.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(plain.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(number)) return false;
    *out = number;
    return true;
}

void FillSettingsRecord(const CPresentModalCmd& command, TRecord* record) {
    TValue scaleMode(kTypeEnumeration, command.ScaleMode());
    record->SetElement(kSetScaleMode, &scaleMode, true);
    TValue positionMode(kTypeEnumeration, command.PositionMode());
    record->SetElement(kSetPositionMode, &positionMode, true);
    SetText(record, kPropUserScaleX, FixedText(command.UserScale(0)));
    SetText(record, kPropUserScaleY, FixedText(command.UserScale(1)));
    SetText(record, kPropUserOffsetX, FixedText(command.UserOffset(0)));
    SetText(record, kPropUserOffsetY, FixedText(command.UserOffset(1)));
    TValue advance(kTypeBoolean, command.AutoAdvance() ? 1 : 0);
    record->SetElement(kPropAutoAdvance, &advance, true);
    SetText(record, kSetPageTime, PageTimeText(command.PageTime()));
}

void TakeSettingsRecord(CPresentModalCmd* command, TRecord* record) {
    if (!command || !record) return;
    for (const uint32_t tag : {kSetScaleMode, kSetPositionMode}) {
        TempRef<TValue> mode(record->LookupElement(tag));
        if (mode && !mode->IsEmpty())
            Give(command, tag,
                 TValue(kTypeEnumeration, static_cast<uint32_t>(mode->GetEnumeration())));
    }
    struct {
        uint32_t tag;
        int32_t now;
        double least, largest;
        bool positive;
    } const fields[] = {
        {kPropUserScaleX, command->UserScale(0), 0, kLargestScale, true},
        {kPropUserScaleY, command->UserScale(1), 0, kLargestScale, true},
        {kPropUserOffsetX, command->UserOffset(0), -kLargestOffset, kLargestOffset, false},
        {kPropUserOffsetY, command->UserOffset(1), -kLargestOffset, kLargestOffset, false},
    };
    for (const auto& field : fields) {
        double number = 0;
        if (!ChangedNumber(record, field.tag, FixedText(field.now), field.least, field.largest,
                           &number))
            continue;
        // A scale of 0 would show nothing.
        if (field.positive && ToFixed(number) <= 0) continue;
        GiveFixed(command, field.tag, number);
    }
    if (TempRef<TValue> advance(record->LookupElement(kPropAutoAdvance));
        advance && !advance->IsEmpty())
        Give(command, kPropAutoAdvance, TValue(kTypeBoolean, advance->GetBoolean() ? 1 : 0));
    double seconds = 0;
    if (ChangedNumber(record, kSetPageTime, PageTimeText(command->PageTime()), 0, kLongestPageTime,
                      &seconds))
        Give(command, kSetPageTime,
             TValue(kTypeDouble, &seconds, static_cast<int16_t>(sizeof seconds), false));
}

int32_t ShowSettingsDialog(CMivoDocument* document) {
    if (!document) ThrowError(kStatusNotAvailable);
    TempRef<CPresentModalCmd> command;
    command.Attach(new CPresentModalCmd(document, kMsgShowSettings, 0));
    command->Reload();
    TRecord record(0);
    FillSettingsRecord(*command.Get(), &record);
    // Switching automatic advance on leads to the page time.
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        SetModalFieldAfterCheck(window, kPropAutoAdvance, kSetPageTime);
    };
    int32_t chosen = 0;
    const int32_t answer =
        AskChoiceWithWindow(kSettingsDialogTemplate, nullptr, {}, &chosen, prepare, &record);
    if (answer != kAnswerOK) return answer;
    TakeSettingsRecord(command.Get(), &record);
    command->Perform(nullptr, nullptr, 0, kPerformSettings);
    return answer;
}

} // namespace Pagereel
