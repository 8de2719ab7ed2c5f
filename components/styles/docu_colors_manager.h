// CDocuColorsManager: the rows of a colour menu or palette for one document. The document's
// plain colour list comes first, then a separator row and the strings of a 'Str#' resource of
// the control that shows it. A document older than the first format with colour lists shows
// one transparent row in place of the colours until it gets its list.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"

#include <cstdint>

class CIndList;
class CMivoDocument;

constexpr uint32_t kCDocuColorsManagerClassTag = 0x17D7842;
// Row properties and the list's own: title, title with icon, value, help, row count, flags.
constexpr uint32_t kColorRowTitle = 0x6A03A;
constexpr uint32_t kColorRowTitledIcon = 0x6A08A;
constexpr uint32_t kColorRowValue = 0x6A01A;
constexpr uint32_t kColorRowValueToo = 0x6A16A;
constexpr uint32_t kColorRowHelp = 0x3C03A;
constexpr uint32_t kColorRowCount = 0x6A0AA;
constexpr uint32_t kColorRowFlags = 0x6A0CA;
// The value of the transparent row.
constexpr uint32_t kTransparentColor = 0x54726E73; // 'Trns'
// The texts of the colour menus: 1 the transparent row's title.
constexpr int16_t kStrListColorMenus = 1201;
constexpr int16_t kColorMenuTransparent = 1;
// The icon of the transparent row.
constexpr int16_t kTransparentIcon = 3042;

class CDocuColorsManager : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The rows for the document; `strings` names the 'Str#' resource that follows the colours
    // (null or id 0: none).
    CDocuColorsManager(CMivoDocument* document, const TResSpec* strings);
    ~CDocuColorsManager() override;

    // Row properties with the row number (an index value) as parameter; without one the row
    // count, the row flags and what the colour list answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The colour rows changed as a whole (their list no longer lists colours: the transparent
    // row comes back); the observers hear it.
    void ListNotification(CObject* sender);
    // A change of the colour rows (the manager changes with them), or the document got its
    // colour list (kRespColorUIList): its rows take the transparent row's place.
    void ChangedNotification(CObject* sender, uint32_t tag);

    int16_t RowCount() const { return rowCount; }
    bool ShowsTransparentRow() const { return noColorList && transparentRow; }
    CIndList* ColorRows() const { return colorRows; }

private:
    // Takes the document's plain colour list (true when it has one).
    bool TakeColorRows();
    void LetGoOfColorRows();
    void ObserveDocument(bool on);
    void Recount();
    // Tells the observers that the rows changed as a whole.
    void NotifyRowsChanged();
    // The row's place among the string rows (from 1), 0 for a colour or separator row.
    int32_t StringRow(int32_t row) const;

    CMivoDocument* document;       // zombie-held
    CIndList* colorRows = nullptr; // one reference, observed
    TResSpec strings;
    int32_t stringCount = 0;
    uint16_t stringFlags = 0;
    int16_t rowCount = 0;
    bool noColorList = true;
    bool transparentRow = false; // shown while there is no colour list
    bool observingDocument = false;
};
