/*
 * Presents one document's colours and the strings of a resource as a single run of rows numbered
 * from 1. The manager is in one of two states: it holds and observes the document's colour rows,
 * or it observes the document and waits for a list to appear. TakeColorRows leads into the first
 * state and ListNotification back to the second, and both changes end with a recount and a message
 * to the observers. GetProperty maps a row number to a colour, the separator, the transparent row
 * or a string, using the same arithmetic as Recount and StringRow.
 */
#include "components/styles/docu_colors_manager.h"

#include "components/styles/color_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

TClass CDocuColorsManager::sClass(kCDocuColorsManagerClassTag, kCObjectClassTag, 0,
                                  &CDocuColorsManager::RegisterClass);

namespace {

constexpr uint32_t kTypeObjectSender = 0x3C052;
// The second byte of the string resource's flags: its rows are shown as commands.
constexpr uint16_t kStringRowsAsCommands = 0x0020;
constexpr uint16_t kRowFlagCommands = 0x10;

uintptr_t ListChangeHandler(CObject* self, uintptr_t sender, uintptr_t) {
    static_cast<CDocuColorsManager*>(self)->ListNotification(reinterpret_cast<CObject*>(sender));
    return 0;
}

uintptr_t ChangedHandler(CObject* self, uintptr_t sender, uintptr_t tag) {
    static_cast<CDocuColorsManager*>(self)->ChangedNotification(reinterpret_cast<CObject*>(sender),
                                                                static_cast<uint32_t>(tag));
    return 0;
}

void SetText(TValue* out, CStr* text) {
    if (out) out->Set(text, kTypeCStr);
}

} // namespace

void CDocuColorsManager::RegisterClass() {
    int32_t at = RegisterMethod(&sClass, kMsgListChange, &ListChangeHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectSender, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemListChange, kTypeListChangePtr, kParamOptional, sizeof(void*),
                 0);
    at = RegisterMethod(&sClass, kMsgChanged, &ChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectSender, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CDocuColorsManager::CDocuColorsManager(CMivoDocument* document_, const TResSpec* strings_)
    : CObject(nullptr), document(document_) {
    // This hold is given back by ZombieFree in the destructor. In between, the document may go
    // away, which is why the later methods pass the pointer through TestZombie and expect null.
    if (document) document->ZombieHold();
    if (strings_) strings = *strings_;
    if (strings.id != 0) {
        TStringList list(strings);
        // Only the count and the flags are kept from the resource; the strings themselves are
        // loaded again when a row is asked for.
        list.Init();
        stringCount = list.Count();
        stringFlags = list.ListFlags();
    }
    // Observing the document is needed only while there are no colour rows: its kRespColorUIList
    // change is what brings them in later.
    if (!TakeColorRows() && document) {
        // Until the document gets its list it shows the transparent row, when it is older than
        // the first format with colour lists.
        transparentRow = document->CurrentDocuFormat() < kDocuFormatColorList;
        ObserveDocument(true);
    }
    Recount();
}

CDocuColorsManager::~CDocuColorsManager() {
    // Both observer links are cut before the hold on the document is given up, since
    // ObserveDocument still has to test that pointer.
    LetGoOfColorRows();
    ObserveDocument(false);
    if (document) CObject::ZombieFree(document);
}

bool CDocuColorsManager::TakeColorRows() {
    CMivoDocument* d = static_cast<CMivoDocument*>(CObject::TestZombie(document));
    CColorList* list = d ? d->ColorList() : nullptr;
    if (!list) return false;
    TValue answer;
    if (list->GetProperty(kRespColorUIList, &answer, nullptr, false) < 0) return false;
    // The new rows are acquired before the old ones are let go, so a failure up to here leaves the
    // manager as it was. TempRef drops its own reference at the end of the method, hence the
    // separate AddRef for the member.
    TempRef<CObject> rows(answer.AcquireObject(kCIndListClassTag));
    if (!rows) return false;
    LetGoOfColorRows();
    colorRows = static_cast<CIndList*>(rows.Get());
    colorRows->AddRef();
    colorRows->AddObserver(this);
    noColorList = false;
    return true;
}

void CDocuColorsManager::LetGoOfColorRows() {
    if (!colorRows) return;
    CIndList* was = colorRows;
    // The member is cleared first, so a notification that arrives while the rows are being
    // released no longer matches colorRows and is ignored.
    colorRows = nullptr;
    was->RemoveObserver(this);
    was->Release();
}

void CDocuColorsManager::ObserveDocument(bool on) {
    CObject* d = CObject::TestZombie(document);
    // The flag keeps the calls paired: asking twice for the same state adds or removes nothing. It
    // is updated even when the document is gone, as there is then no observer link left to change.
    if (on == observingDocument) return;
    observingDocument = on;
    if (!d) return;
    if (on)
        d->AddObserver(this);
    else
        d->RemoveObserver(this);
}

void CDocuColorsManager::Recount() {
    int32_t rows = 0;
    // The extra row is the separator, counted even when no strings follow. Five colours and three
    // strings give 5 + 1 + 3 = 9 rows; the transparent row has no separator, so with three strings
    // it gives 4.
    if (colorRows)
        rows = colorRows->Count() + 1;
    else if (transparentRow)
        rows = 1;
    rowCount = static_cast<int16_t>(rows + stringCount);
}

int32_t CDocuColorsManager::StringRow(int32_t row) const {
    // With five colours, 6 rows come before the strings: row 6 is the separator and gives 0, row 7
    // gives string 1, and row 9 gives string 3 of three. This count must stay in step with
    // Recount.
    const int32_t before = colorRows ? colorRows->Count() + 1 : (transparentRow ? 1 : 0);
    return row > before && row <= before + stringCount ? row - before : 0;
}

void CDocuColorsManager::NotifyRowsChanged() {
    uint8_t change[16];
    std::memset(change, 0, sizeof change);
    TMessage message(kMsgListChange, nullptr);
    TValue record(kTypeListChangeBytes, change, int16_t{sizeof change}, false);
    message.SetElement(kElemListChange, &record, true);
    NotifyObservers(&message, false);
}

void CDocuColorsManager::ListNotification(CObject* sender) {
    // This also drops messages that come after the rows were let go, because colorRows is then
    // null and the sender is not.
    if (!sender || sender != colorRows) return;
    if (!colorRows->ObservedList()) {
        // The colour list went: the transparent row takes its place.
        LetGoOfColorRows();
        noColorList = true;
        transparentRow = true;
        ObserveDocument(true);
    }
    // The count is renewed before the observers are told, so one that asks for kColorRowCount in
    // response gets the new number.
    Recount();
    NotifyRowsChanged();
}

void CDocuColorsManager::ChangedNotification(CObject* sender, uint32_t tag) {
    if (!sender) return;
    // A change in the colour rows is passed on as a change of the manager itself; the number of
    // rows is not recounted on this path.
    if (sender == colorRows) {
        Changed(0, false);
        return;
    }
    if (sender != CObject::TestZombie(document) || tag != kRespColorUIList) return;
    // If the rows cannot be taken yet, the document stays observed and a later change can try
    // again.
    if (!TakeColorRows()) return;
    ObserveDocument(false);
    Recount();
    NotifyRowsChanged();
}

int32_t CDocuColorsManager::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (tag == kColorRowCount) {
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(rowCount));
        return 0;
    }
    if (tag == kColorRowFlags) {
        uint32_t flags = 0;
        TValue answer;
        // The cast to 16 bits prevents sign extension: a stored -32768 becomes 0x8000 and not
        // 0xFFFF8000. A refused or empty answer leaves the flags at 0, and the strings may still
        // add their own bit.
        if (colorRows && colorRows->GetProperty(kColorRowFlags, &answer, nullptr, false) >= 0 &&
            !answer.IsEmpty())
            flags = static_cast<uint16_t>(answer.GetInt16());
        if (stringFlags & kStringRowsAsCommands) flags |= kRowFlagCommands;
        if (out) out->Set(kTypeUInt16, flags);
        return 0;
    }
    if (!parameter || parameter->Type() != kTypeIndex) {
        if (!colorRows) return kStatusRefused;
        return colorRows->GetProperty(tag, out, parameter, flag);
    }
    const int32_t row = parameter->GetIndex();
    if (row < 1 || row > rowCount) return kStatusRefused;
    if (colorRows) {
        const int32_t n = colorRows->Count();
        // Colour rows come first and also count from 1, so the parameter is passed on unchanged.
        if (row <= n) return colorRows->GetProperty(tag, out, parameter, flag);
        // The separator succeeds without writing to the output, except that help is refused.
        if (row == n + 1) return tag == kColorRowHelp ? kStatusRefused : 0; // the separator
    } else if (transparentRow && row == 1) {
        switch (tag) {
        case kColorRowTitle: {
            TempRef<CStr> title(new CStr);
            ResGetString(kColorMenuTransparent, kStrListColorMenus, nullptr, title.Get());
            SetText(out, title.Get());
            return 0;
        }
        case kColorRowTitledIcon: {
            // Leaving before the allocation matters: without an output nobody would take over the
            // block and its string.
            if (!out) return 0;
            auto* titled = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
            *titled = TIconTitle{};
            titled->icon.id = kTransparentIcon;
            titled->icon.domain = BaseDomain();
            titled->name = new CStr; // the receiver owns it
            ResGetString(kColorMenuTransparent, kStrListColorMenus, nullptr, titled->name);
            out->AddToList(kTypeIconTitle, titled, static_cast<int16_t>(sizeof(TIconTitle)), true,
                           false);
            return 0;
        }
        case kColorRowValue:
        case kColorRowValueToo:
            if (out) out->Set(kTypeEnumeration, kTransparentColor);
            return 0;
        default:
            return kStatusRefused;
        }
    }
    // Row numbers that reach this point lie past the separator or the transparent row, or there is
    // neither and row 1 is already the first string.
    const int32_t entry = StringRow(row);
    if (!entry) return kStatusRefused;
    TStringList list(strings);
    list.Init();
    switch (tag) {
    case kColorRowTitle: {
        TempRef<CStr> text(list.GetString(entry, nullptr));
        SetText(out, text.Get());
        return 0;
    }
    case kColorRowTitledIcon: {
        TResSpec icon;
        list.GetIcon(entry, &icon);
        if (out) out->Set(kTypeResSpec, &icon, static_cast<int16_t>(sizeof icon), false);
        return 0;
    }
    case kColorRowValue:
    case kColorRowValueToo:
        // A resource without stored values uses the row's text as its value, so both value tags
        // then answer the same as the title.
        if (list.ListFlags() & kStrListValues) {
            if (out) list.GetValue(entry, out);
        } else {
            TempRef<CStr> text(list.GetString(entry, nullptr));
            SetText(out, text.Get());
        }
        return 0;
    default:
        return kStatusRefused;
    }
}
