// CGModalSelection: the chart selection a chart dialog works through. It stands in for the
// chart's own selection while the dialog is open: on the first question it makes a preview copy
// of the chart, selects there what is selected in the chart, and shows every change on the copy
// at once while collecting it. When the dialog is confirmed (the panel's delayed command, or
// Apply) the collected changes go to the chart's own objects as property changes through the
// set-data message, which records them for undo; when it is cancelled the chart stays as it was.
#pragma once

#include "core/kernel/value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/chart_selection.h"

#include <cstdint>
#include <vector>

class CGContents;
class CPanel;
class TMessage;

constexpr uint32_t kCGModalSelectionClassTag = 0x16DC042;
// The preview's series list (an object of the series list's type).
constexpr uint32_t kPropCgPreviewSeriesList = 0x16B5ACA;
// A change made with a property named as its parameter: a record of this type holding the
// value under the property tag and the parameter under kElemCgChangeParameter.
constexpr uint32_t kRecordCgParameterChange = 0x16C201A;
constexpr uint32_t kElemCgChangeParameter = 0x3C027;
// The properties whose change with a named parameter is only collected: a list's formula text
// (kPropCgFormulaText of value_list.h) and a named value.
constexpr uint32_t kPropCgNamedValue = 0x1469840;
// The message the dialog's confirmation performs the selection with, and select all.
constexpr uint32_t kMsgCgModalApply = 0x71014;
constexpr uint32_t kMsgCgModalSelectAll = 0x678D0;
// The cautions of the data-sign check: list 6000 of the module, entries 3 to 5.
constexpr int16_t kCgCautionList = 6000;
constexpr int32_t kCgCautionCrossAtMaximum = 3;
constexpr int32_t kCgCautionCrossAtMinimum = 4;
constexpr int32_t kCgCautionBothSigns = 5;

// The modal selection's state.
constexpr uint16_t kModalPending = 0x0001;
constexpr uint16_t kModalEnded = 0x0020;
constexpr uint16_t kModalStarted = 0x1000;
constexpr uint16_t kModalFailed = 0x2000;
// The answer while no preview can be made.
constexpr int32_t kStatusCgNoPreview = static_cast<int32_t>(0x8003B018);
// The answer to a list request of the index properties.
constexpr int32_t kStatusCgNoList = static_cast<int32_t>(0x8003C098);

class CGModalSelection : public CGSelection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The dialog's selection over the chart's own one (held), for the dialog's panel (which,
    // when it delays its commands, gets the selection as one of them).
    CGModalSelection(CGSelection* real, CPanel* panel);
    ~CGModalSelection() override;
    CGModalSelection(const CGModalSelection&) = delete;
    CGModalSelection& operator=(const CGModalSelection&) = delete;

    // The dialog edits this object of the chart (the chart itself, an axis) instead of what is
    // selected in it: the preview selects its copy, and the confirmation sends the changes to
    // it. Before the first question only.
    void EditObject(CObject* object);
    CObject* Edited() const { return edited; }

    uint16_t State() const { return state; }
    CGSelection* Real() const { return real; }
    CGContents* RealChart() const { return realContents; }
    // The preview copy while it lives.
    CGContents* Preview() const { return clone; }
    // The changes collected, by property tag.
    const TRecord& Pending() const { return pending; }
    int32_t PendingCount() const { return TValueList::CountOf(&pending); }

    // Makes the preview on first need: false when it cannot be made (the chart stays as it is).
    bool StartPreview();
    // Drops the preview copy.
    void EndPreview();
    // The dialog is confirmed: the collected changes go to the chart, and the preview ends.
    int32_t Apply(TMessage* message);
    int32_t SelectAllMsg(TMessage* message);

    // What the selected objects of the preview answer (the properties above as described in
    // the .cpp); without a preview 0x8003B018.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Sets on the selected objects of the preview and collects the change.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    int32_t AskSelected(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    int32_t SetOnSelected(uint32_t tag, const TValue* value, const TValue* parameter);
    // Sets on the preview; a change is collected and announced.
    int32_t SetAndRecord(uint32_t tag, const TValue* value, const TValue* parameter);
    void Record(uint32_t tag, const TValue* value, const TValue* parameter);
    // A value axis crossing at its minimum or maximum while the bars show values of the other
    // sign: the user is told, and the zero base becomes the crossing point (or stops being it).
    void DataSignCheck(bool withValue);
    void SendPending(uint32_t tag, TValue* value);
    void SaveSeriesStates();
    void RestoreSeriesStates();
    void ModalFlag(bool on);

    TRecord pending;
    uint16_t state = 0;
    CPanel* panel = nullptr;            // not held: the panel holds its delayed commands
    CGSelection* real = nullptr;        // held
    CGContents* realContents = nullptr; // held: the real selection's chart
    std::vector<uint16_t> savedStates;
    CGContents* clone = nullptr; // one reference while the preview runs
    CObject* edited = nullptr;   // held: the chart's object the dialog edits, or null
};
