/*
 * Runs the open, set data, save and save item dialogs: it finds the translators that fit the
 * target, lets the user pick one as the format, and delivers the chosen files with the settings.
 * PrepareDialog fills `match` and picks a first format; while the dialog is up, FilterChosen,
 * DialogHook and SetProperty change the state; Perform then delivers and CleanupDialog drops the
 * detail text. `position` ties these together: it counts from 1 in FormatList, 0 stands for all
 * files and a negative value for no choice yet. Translators are told when they are selected and
 * deselected, and through SetProperty they can change the dialog in turn.
 */
#include "transfer/dialogs/mivo_file_dialog.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/stream.h"
#include "runtime/hooks/selection_export.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/buffer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

TClass CMivoFileDialog::sClass(kCMivoFileDialogClassTag, kCFileDialogBehaviorClassTag, 0,
                               &CMivoFileDialog::RegisterClass);

namespace {

// Where a file without an extension keeps its stationery mark, and the mark.
constexpr int32_t kStationeryOffset = 28;
constexpr uint8_t kStationeryMark = 2;
// The document class, the one source of a document's save dialog.
constexpr uint32_t kDocumentSourceClass = 0x1451042;
// Properties of the target that the dialog reads.
constexpr uint32_t kPropTargetItem = 0x8788A;
constexpr uint32_t kPropTargetAcceptedTypes = 0x7D15A;
constexpr uint32_t kPropTargetSetDataOption = 0x7D3AA;
constexpr uint32_t kPropTargetDocument = 0x6782B;
constexpr uint32_t kPropTargetIsStationery = 0x6783A;
constexpr uint32_t kPropTargetItems = 0x8B01A;
constexpr uint32_t kPropItemName = 0x8B04A;
constexpr int32_t kSetDataForced = 0x7D018;
// The result's elements.
constexpr uint32_t kElemFiles = 0x3B017;
constexpr uint32_t kElemSetDataFiles = 0x7D017;
constexpr uint32_t kElemItemSaved = 0x7D2D7;
constexpr uint32_t kCSelectionClassTag = 0x87842;
// The default extension's flags read here: a stationery format, and the bit passed on as
// kPropHandlerDefaultExtensionToo.
constexpr uint8_t kExtensionDetailStationery = 0x01;
constexpr uint8_t kExtensionDetailSecond = 0x04;
// The confirm button of the open dialog when the selection holds stationery.
constexpr int16_t kDialogTextList = 3000;
constexpr int32_t kStringOpenStationery = 52;
// The options message's constructor position and the dispatcher's flag of a posted message.
constexpr uint16_t kPostFromDialog = 1;
// Opened for reading, shared for reading and writing.
constexpr int16_t kReadShared = 1;

// The text of a value; empty for none and for a value that is no text.
CStr StringOfValue(const TValue* value) {
    CStr text;
    if (!value || value->IsEmpty()) return text;
    try {
        if (CStr* s = value->AcquireStr()) {
            text = *s;
            s->Release();
        }
    } catch (CException* e) {
        e->Release();
    }
    return text;
}

TValue StringValue(const CStr& text) {
    auto* copy = new CStr(text);
    TValue value(copy, kTypeCStr);
    copy->Release(); // the value took its own
    return value;
}

bool StationeryHead(TStream* stream) {
    if (!stream) return false;
    // The mark is the byte at offset 28, so the stream needs at least 29 bytes; one of exactly 28
    // is turned down here.
    if (stream->EoF() <= kStationeryOffset) return false;
    stream->SetPos(kStationeryOffset);
    return stream->ReadByte() == kStationeryMark;
}

// A translator's default extension (8-bit characters, at most 12) and its flags byte; false when
// the translator has none.
bool ExtensionDetail(const CBaseTranslators* registry, int32_t translator,
                     std::u16string* extension, uint8_t* flags) {
    TExtensionRecord record{};
    // On false both outputs are left as they were, so callers must not read them then.
    if (translator <= 0 || !registry->GetDefaultExtension(translator, &record)) return false;
    // The stored length is limited to the size of the text field, so a bad record cannot make the
    // loop read past it.
    const int16_t length = std::clamp<int16_t>(record.length, 0, kExtensionBytes);
    extension->clear();
    for (int16_t i = 0; i < length; ++i)
        *extension += static_cast<char16_t>(record.text[i]);
    *flags = record.flags;
    return true;
}

// The elements of a list value, or the value itself when it is none.
std::vector<TValue> ElementsOf(const TValue* list) {
    std::vector<TValue> out;
    if (!list || list->IsEmpty()) return out;
    const int32_t n = TValueList::CountOf(list);
    // A single value becomes a list of one, so callers can loop without asking what they were
    // given.
    if (list->Kind() != kKindList) {
        out.push_back(*list);
        return out;
    }
    const auto* asList = static_cast<const TValueList*>(list);
    for (int32_t i = 1; i <= n; ++i) {
        TempRef<TValue> element(asList->NthElement(i));
        if (element) out.push_back(*element.Get());
    }
    return out;
}

CObject* ObjectOf(const TValue& value);

// The types an item gives, as an export matches them: what its token gives and what its value
// is, asked through the token, so that a token with a part answers for that part, and a list of
// parts for those parts alone, as their export reads them. An item that is an object rather
// than a token is asked as the token of that object.
void AddTypesOfItem(TMatchParams* match, const TValue& item) {
    if (TToken::IsToken(&item) || TToken::IsTokenList(&item)) {
        match->sourceToken = new TValue(item);
    } else {
        TempRef<CObject> object(ObjectOf(item));
        if (!object) return;
        // An object has no token of its own, so one is made for the whole object, with no part
        // named.
        const TToken token(object.Get(), nullptr);
        match->sourceToken = new TValue(token);
    }
    match->GetMatchInfo();
    match->MoreSources(false);
    // The token serves this one item. Clearing the pointer keeps `match` from holding a released
    // token when the next item is added or the match is used again.
    match->sourceToken->Release();
    match->sourceToken = nullptr;
}

// The object a value names (one reference), or null for a value that names none.
CObject* ObjectOf(const TValue& value) {
    if (value.IsEmpty()) return nullptr;
    try {
        return value.AcquireObject(kCObjectClassTag);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

CObject* MakeFileDialog(uintptr_t target, uintptr_t kind, uintptr_t requiredType) {
    return new CMivoFileDialog(reinterpret_cast<CObject*>(target), static_cast<int16_t>(kind),
                               static_cast<uint32_t>(requiredType));
}

uintptr_t OptionsHandler(CMivoFileDialog* self, TMessage* message) {
    // The cast through uint32_t keeps a negative status from being sign-extended: -1 becomes
    // 0xFFFFFFFF in a 64-bit result.
    return static_cast<uint32_t>(self->DoOptions(message));
}

} // namespace

// An extension decides alone, through the registry, and the file is then not opened; without a
// registry the answer is no. Only a file without an extension is opened and tested for its mark.
// Directories, invalid paths and files that fail to open count as no stationery, so callers need
// not handle errors.
bool FileIsStationery(const CStr& path, CTranslators* registry) {
    try {
        TFileSpec spec;
        if (spec.Set(&path) < 0 || !spec.Valid() || spec.IsDirectory()) return false;
        TTextBuffer extension;
        spec.FileExtension(&extension);
        if (extension.Size() > 0) return registry && registry->ExtensionIsStationary(&extension);
        // The name goes to the system as one path: never through a shell.
        TempRef<TStream> stream(spec.Open(kReadShared));
        return StationeryHead(stream.Get());
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// ---- construction ----

void CMivoFileDialog::RegisterClass() {
    const int32_t maker = RegisterMaker(kCMivoFileDialogClassTag, &MakeFileDialog);
    constexpr auto kPointer = static_cast<int16_t>(sizeof(void*));
    // The parameters are added in the order in which MakeFileDialog takes its arguments: target,
    // kind, required type.
    gConstructorList->AddParameter(maker, kParamFileDialogTarget, kTypeObjectPtr, kParamOptional,
                                   kPointer, 0);
    gConstructorList->AddParameter(maker, kParamFileDialogKind, kTypeInt16, 0, 2, 0);
    gConstructorList->AddParameter(maker, kParamFileDialogRequiredType, kTypeTag, kParamOptional, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgFileDialogOptions, &OptionsHandler);
    // The query form of the message goes to the same handler; DoOptions tells the two apart and
    // shows no dialog for a query.
    RegisterMessageMethod(&sClass, kMsgFileDialogOptions | kMsgQueryBit, &OptionsHandler);
}

int16_t CMivoFileDialog::NativeKind(int32_t kind) {
    // The kinds are compared by their numeric order here and in many places below: up to
    // kMivoDialogSetData they open files, and from kMivoDialogSaveItem on they save an item. A new
    // kind must respect that order and needs its place in the tables of MatchFlags and
    // FormatKeyOf.
    if (kind <= kMivoDialogSetData) return kFileDialogOpenAllFiles;
    return kind == kMivoDialogSaveItemNoTypes ? kFileDialogPickLocation : kFileDialogSave;
}

uint16_t CMivoFileDialog::MatchFlags(int32_t kind) {
    static const uint16_t flags[] = {0x4200, 0x4080, 0x8800, 0x8800, 0x1C00, 0x1C00};
    // The clamp keeps the index inside the six entries: -1 reads the first and 9 the last.
    return flags[std::clamp(kind, 0, 5)];
}

uint32_t CMivoFileDialog::FormatKeyOf(int32_t kind) {
    // A key of 0 means that the chosen format is not remembered for this kind; InitialFormat and
    // SetProperty both test for it.
    static const uint32_t keys[] = {kPrefOpenFormat,     kPrefSetDataFormat, 0, 0,
                                    kPrefSaveItemFormat, kPrefSaveItemFormat};
    return keys[std::clamp(kind, 0, 5)];
}

uint32_t CMivoFileDialog::MessageOf(int32_t kind) {
    if (kind == kMivoDialogOpen) return kMsgFileOpen;
    return kind == kMivoDialogSetData ? kMsgFileSetData : kMsgExportSelection;
}

// The kind is clamped twice because the base is constructed before the member `kind` exists.
CMivoFileDialog::CMivoFileDialog(CObject* target, int32_t kind_, uint32_t requiredType_)
    : CFileDialogBehavior(target, NativeKind(std::clamp(kind_, 0, 5))),
      kind(std::clamp(kind_, 0, 5)), requiredType(requiredType_) {
    translators = CTranslators::List(false);
    // Tested before `match` is allocated: when a constructor throws, the destructor does not run
    // and would not free it.
    if (!translators) ThrowError(kStatusMissing);
    match = new TMatchParams;
    formatKey = FormatKeyOf(kind);
}

CMivoFileDialog::~CMivoFileDialog() {
    try {
        // Deselects the current translator. It has to come before `match` is deleted, since the
        // translator's id is looked up in the match list, and an exception must not leave a
        // destructor.
        SetFormat(-1);
    } catch (CException* e) {
        e->Release();
    }
    if (options) options->Release();
    if (detailText) detailText->Release();
    delete match;
}

// ---- formats ----

std::vector<int32_t> CMivoFileDialog::FormatList() const {
    std::vector<int32_t> list;
    // Entries of 0 or less are left out, so a position counts in this list and not in matchList.
    // With a matchList of 7, 0, 9, position 1 is translator 7 and position 2 is translator 9.
    if (match && match->matchList)
        for (const int32_t i : *match->matchList)
            if (i > 0) list.push_back(i);
    return list;
}

int32_t CMivoFileDialog::TranslatorAt(int32_t at) const {
    // Answers 0 for the all files position, for a negative one and for one past the end, so
    // callers can test the id alone.
    const std::vector<int32_t> list = FormatList();
    return at > 0 && at <= static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(at - 1)]
                                                             : 0;
}

int32_t CMivoFileDialog::CurrentFormat() {
    // The choice is made on first use. If it fails without an exception, the answer is still
    // negative.
    if (position < 0) InitialFormat();
    return position;
}

bool CMivoFileDialog::InitialFormat() {
    const std::vector<int32_t> list = FormatList();
    if (!match || !match->matchList) return false;
    // Opening starts with all files, while saving needs a real format and starts with the first.
    int32_t candidate = kind <= kMivoDialogSetData ? 0 : 1;
    // The remembered format is ignored when the caller demands a type, since that type governs the
    // choice.
    if (requiredType == 0 && formatKey && gApplication) {
        TValue remembered;
        if (gApplication->GetSessionPreference(formatKey, &remembered) >= 0 &&
            !remembered.IsEmpty()) {
            // The preference names a translator, which need not match this target. Its id is
            // turned into a position in the current list: id 9 in the list 7, 9 gives position 2.
            // An id that is not in the list leaves the default.
            const int32_t id = translators->Value2Translator(&remembered, nullptr, &list);
            const auto at = std::find(list.begin(), list.end(), id);
            if (id > 0 && at != list.end()) candidate = static_cast<int32_t>(at - list.begin()) + 1;
        }
    }
    try {
        return SetFormat(candidate);
    } catch (CException* first) {
        // The failure is harmless if an earlier format is back in force, or for the open kinds,
        // which can do without a format.
        if (position > 0 || kind <= kMivoDialogSetData) {
            first->Release();
            return false;
        }
        bool answer = false;
        // A save dialog cannot go on without a format, so the others are tried in order until one
        // takes. The first exception is held meanwhile.
        for (int32_t at = 1; at <= static_cast<int32_t>(list.size()) && position <= 0; ++at) {
            try {
                answer = SetFormat(at) || answer;
            } catch (CException* e) {
                e->Release();
            }
        }
        // If none took, the caller gets the first failure, which concerns the format actually
        // wanted, and not the last one tried.
        if (position <= 0) throw first;
        first->Release();
        return answer;
    }
}

bool CMivoFileDialog::SetFormat(int32_t at) {
    // False means that nothing changed; the translator is not told a second time that it is
    // selected.
    if (at == position) return false;
    const int32_t previous = position;
    try {
        ApplyFormat(at);
        return true;
    } catch (CException* failure) {
        // On failure the previous format is applied again and the failure still goes to the
        // caller, who thus finds the dialog in its old state. From position 2, a failing change to
        // 3 ends at 2 with an exception.
        try {
            ApplyFormat(previous);
        } catch (CException* second) {
            // Two exceptions are now at hand and one can be thrown, so the first is released. The
            // open kinds fall back to all files before the second goes on.
            failure->Release();
            if (kind <= kMivoDialogSetData) {
                try {
                    ApplyFormat(0);
                } catch (CException* e) {
                    e->Release();
                }
            }
            throw second;
        }
        throw failure;
    }
}

int32_t CMivoFileDialog::StationeryDetail(int32_t translator) const {
    std::u16string extension;
    uint8_t flags = 0;
    // Answers -1 for a translator without a default extension, which says nothing about
    // stationery; callers must not treat it as 0.
    if (!ExtensionDetail(translators, translator, &extension, &flags)) return -1;
    return (flags & kExtensionDetailStationery) ? 1 : 0;
}

void CMivoFileDialog::ApplyFormat(int32_t at) {
    // The old translator is deselected while `position` still points at it; after the assignment
    // below its id could no longer be found.
    if (position > 0) {
        if (const int32_t old = TranslatorAt(position))
            translators->SelectedByUser(old, false, this, 0, nullptr, nullptr);
    }
    selectStatus = 0;
    position = at;
    // Both flags are cleared before the new translator is selected, because it may set a detail
    // text or an extension through SetProperty during that call. Whatever it sets wins, and the
    // defaults further down fill in the rest.
    detailTextSet = false;
    extensionSet = false;
    // A negative position only undoes the selection; texts and extension stay as they are and no
    // change is announced.
    if (at < 0) return;
    const int32_t id = TranslatorAt(at);
    if (id) {
        try {
            selectStatus = translators->SelectedByUser(id, true, this, 0, options, match);
        } catch (...) {
            // The refused translator must not count as selected, or the next ApplyFormat would
            // deselect it.
            position = -1;
            throw;
        }
        // The item and the format must fit each other. The current item is kept if the new
        // translator takes it; otherwise another one is looked for, leaving out the one just
        // refused.
        if (kind >= kMivoDialogSaveItem) {
            if (!currentItem.IsEmpty()) {
                if (!TakesItem(id, &currentItem)) FindItemForFormat(&currentItem);
            } else {
                FindItemForFormat(nullptr);
            }
        }
    }
    if (!(detailTextSet && extensionSet)) {
        if (!detailTextSet) {
            // The text is emptied first, so that a format without a detail text does not show that
            // of the format before.
            if (!detailText) detailText = new CStr;
            *detailText = CStr();
            if (id) translators->GetTextDetail(id, kPropFormatDetailText, detailText);
        }
        if (!extensionSet) {
            std::u16string extension;
            uint8_t flags = 0;
            // This goes to the handler through PassOn and not through SetProperty, which would set
            // extensionSet as if the translator had asked for it. With no translator or no
            // extension, null is passed in its place.
            if (ExtensionDetail(translators, id, &extension, &flags)) {
                const TValue text = StringValue(CStr(extension.c_str()));
                PassOn((flags & kExtensionDetailSecond) ? kPropHandlerDefaultExtensionToo
                                                        : kPropHandlerDefaultExtension,
                       &text);
            } else {
                PassOn(kPropHandlerDefaultExtension, nullptr);
            }
        }
    }
    Changed(0, false);
    if (gApplication) gApplication->SendNotis(nullptr);
}

// ---- items ----

TValue CMivoFileDialog::SourceOf(const TValue* element) const {
    // A list element may be a record that wraps the item under kElemExportItem. One without that
    // element is taken as the item itself.
    if (element && element->Kind() == kKindList) {
        TempRef<TValue> item(static_cast<const TRecord*>(element)->LookupElement(kElemExportItem));
        if (item) return *item.Get();
    }
    return element ? *element : TValue();
}

bool CMivoFileDialog::TakesItem(int32_t translator, const TValue* item) {
    // A separate match is used, so that testing one item leaves the dialog's match and its format
    // list alone.
    TMatchParams test;
    test.flags = MatchFlags(kind);
    test.options = kMatchAllowHidden | kMatchAllowClassless;
    if (requiredType)
        test.targetTypes.AddTypes(TempRef<TValue>(new TValue(kTypeTag, requiredType)).Get());
    AddTypesOfItem(&test, *item);
    return translators->MatchOne(&test, translator, false);
}

void CMivoFileDialog::FindItemForFormat(const TValue* except) {
    const int32_t id = TranslatorAt(position);
    if (!id) return;
    TValue candidate;
    bool found = false;
    for (const TValue& element : items) {
        const TValue source = SourceOf(&element);
        // The caller has already found that the translator does not take this item.
        if (except && source.Equal(*except)) continue;
        if (!TakesItem(id, &source)) continue;
        candidate = source;
        found = true;
        TempRef<CObject> object(ObjectOf(source));
        // A selection is kept as a candidate but does not end the search, so a later item that is
        // no selection is preferred. If the list holds a selection and then another object, both
        // taken, the other object wins; if just the selection is taken, it stays.
        if (!object || !object->IsA(kCSelectionClassTag)) break;
    }
    // If no item fits, the current one stays, even though the translator refused it.
    if (found) SetCurrentItem(&candidate);
}

void CMivoFileDialog::SetCurrentItem(const TValue* value) {
    // Null clears the current item.
    currentItem = value ? *value : TValue();
    if (kind < kMivoDialogSaveItem) return;
    // The item's name goes to the handler as file name. An item that names no object, or has no
    // name, leaves the file name as it is.
    if (TempRef<CObject> object{ObjectOf(currentItem)}) {
        TValue name;
        if (object->GetProperty(kPropItemName, &name, nullptr, false) >= 0 && !name.IsEmpty())
            PassOn(kPropHandlerFileName, &name);
    }
}

// ---- stationery ----

bool CMivoFileDialog::ContainsStationery(const TValue* files) {
    for (const TValue& file : ElementsOf(files)) {
        // Directories are skipped before any path is made.
        if (file.Type() == kDirSpecValueType) continue;
        CStr path;
        // A file specification gives its path directly; any other value is read as text, and one
        // that is no text gives an empty path, which is passed over below.
        if (file.Type() == kFileSpecValueType && file.payload)
            reinterpret_cast<const TFileSpec*>(file.payload)->Path(&path);
        else
            path = StringOfValue(&file);
        if (path.ByteLength() > 0 && FileIsStationery(path, translators)) return true;
    }
    return false;
}

// ---- the dialog cycle ----

int32_t CMivoFileDialog::PassOn(uint32_t tag, const TValue* value) {
    CPlfmDialogHandler* handler = PlfmHandler();
    // Without a platform handler the property counts as refused, so the methods here can call this
    // at any time.
    return handler ? handler->SetProperty(tag, value, nullptr) : kStatusPropertyRefused;
}

void CMivoFileDialog::PrepareDialog(TMessage* message) {
    CObject* target = Target();
    if (options) options->Release();
    options = nullptr;
    // There are two ways to deliver. For a record wrapper (mode 2) the options become properties
    // of the target, and their record is made when DoOptions first needs it. For other targets
    // (mode 1) `options` is itself the message that Perform posts, so options set by a translator
    // travel with it.
    if (target && target->IsA(kCRecordWrapperClassTag)) {
        optionsMode = 2;
    } else {
        options = new TMessage(0, nullptr);
        optionsMode = 1;
    }
    if (kind == kMivoDialogOpen || kind == kMivoDialogSetData) {
        // Names the element under which the handler delivers the files; Perform reads kElemFiles
        // back for the open dialog.
        const TValue result(kTypeTag, kind == kMivoDialogOpen ? kElemFiles : kElemSetDataFiles);
        PassOn(kPropHandlerResultTag, &result);
    }
    // The match has to be set up completely, including the types added in the cases below, before
    // Lookup fills the format list from it.
    match->mode = 3;
    match->options = 0xFF;
    match->listMask = 0xFFFF; // every entry that matches is listed
    match->flags = MatchFlags(kind);
    switch (kind) {
    case kMivoDialogOpen:
        translators->Lookup(match);
        break;
    case kMivoDialogSetData: {
        if (target) {
            target->GetProperty(kPropTargetItem, &currentItem, nullptr, false);
            TValue accepted;
            if (target->GetProperty(kPropTargetAcceptedTypes, &accepted, nullptr, false) >= 0)
                match->targetTypes.AddTypes(&accepted);
        }
        translators->Lookup(match);
        TValue none;
        const int32_t answer =
            target ? target->GetProperty(kPropTargetSetDataOption, &none, nullptr, false) : -1;
        // Three states: -1, the target does not know the option and it is refused; 1, it is fixed
        // on; 0, the user may switch it. GetProperty and SetProperty both go by this.
        setDataOptionState = answer < 0 ? -1 : answer == kSetDataForced ? 1 : 0;
        break;
    }
    case kMivoDialogSave:
    case kMivoDialogSaveNamed: {
        TValue stationery, document;
        if (target) target->GetProperty(kPropTargetIsStationery, &stationery, nullptr, false);
        selectionIsStationery = saveAsStationery = !stationery.IsEmpty() && stationery.GetBoolean();
        // The starting state is kept, so that Perform sends the stationery flag only if it was
        // changed.
        preparedStationery = saveAsStationery;
        // A missing target and a target without a document both end the preparation here.
        if (!target || target->GetProperty(kPropTargetDocument, &document, nullptr, false) < 0 ||
            document.IsEmpty())
            ThrowError(kStatusMissing);
        match->sourceTypes.AddTypes(
            TempRef<TValue>(new TValue(kTypeTag, kDocumentSourceClass)).Get());
        translators->Lookup(match);
        // The document's own save translator would come first; without one, the first format.
        SetFormat(1);
        break;
    }
    default: {
        items.clear();
        TValue listed;
        if (target) target->GetProperty(kPropTargetItems, &listed, nullptr, false);
        items = ElementsOf(&listed);
        if (requiredType)
            match->targetTypes.AddTypes(TempRef<TValue>(new TValue(kTypeTag, requiredType)).Get());
        // The types of all the items are gathered first and looked up once, so the list covers
        // what any of them can give.
        for (const TValue& element : items) {
            const TValue source = SourceOf(&element);
            AddTypesOfItem(match, source);
        }
        translators->Lookup(match);
        if (currentItem.IsEmpty() && !items.empty()) {
            const TValue first = SourceOf(&items.front());
            SetCurrentItem(&first);
        } else {
            // An item set before the dialog opened is kept. Setting it again passes its name to
            // the handler.
            SetCurrentItem(&currentItem);
        }
        // Comes after the current item is set, because applying a format tests whether its
        // translator takes that item.
        InitialFormat();
        break;
    }
    }
    // Catches the kinds that have not chosen a format above. A format that is already chosen
    // stays.
    if (position < 0) InitialFormat();
    CFileDialogBehavior::PrepareDialog(message);
}

bool CMivoFileDialog::FileFilter(std::u16string* filters, uint32_t* index) {
    if (kind == kMivoDialogSaveItemNoTypes) return false;
    const std::vector<int32_t> list = FormatList();
    if (list.empty()) return false;
    filters->clear();
    // Each format adds a shown text and a pattern, each ended by a zero character: a format named
    // Text with the extension txt gives "Text (*.txt)", zero, "*.txt", zero. One without an
    // extension gets the pattern "*". The order is that of FormatList, so the filter index,
    // counted from 1, equals `position`.
    for (const int32_t id : list) {
        const CStr* name = translators->Name(id);
        std::u16string extension;
        uint8_t flags = 0;
        std::u16string pattern(u"*");
        if (ExtensionDetail(translators, id, &extension, &flags))
            pattern.append(u".").append(extension);
        if (name) filters->append(name->ToUTF16());
        filters->append(u" (").append(pattern).append(u")");
        *filters += u'\0';
        *filters += pattern;
        *filters += u'\0';
    }
    *index = static_cast<uint32_t>(std::max(CurrentFormat(), 0));
    return true;
}

void CMivoFileDialog::FilterChosen(uint32_t index) {
    // Filter index 0 stands for all files, which the format property knows as a tag and not as a
    // number.
    const TValue chosen(kTypeIndex, index);
    const TValue all(kTypeTag, kFormatAllFiles);
    // Going through SetProperty also stores the choice as a preference. A failure is swallowed, so
    // the native dialog that reports the filter does not see an exception.
    try {
        SetProperty(kPropFormat, index == 0 ? &all : &chosen, nullptr);
    } catch (CException* e) {
        e->Release();
    }
}

void CMivoFileDialog::DialogHook(int32_t event, int32_t detail) {
    if (event == kDialogEventSelectionChanged && kind == kMivoDialogOpen && PlfmHandler()) {
        TValue selection;
        PlfmHandler()->GetProperty(0x1BD80A, &selection, nullptr, false);
        const bool stationery = ContainsStationery(&selection);
        // The button text and the property are touched only when the answer changes, not at each
        // move of the selection.
        if (stationery != selectionIsStationery) {
            selectionIsStationery = stationery;
            Changed(kPropOpenOriginal, true);
            if (stationery) {
                CStr text;
                TStringList(kDialogTextList, nullptr).GetString(kStringOpenStationery, &text);
                const TValue value = StringValue(text);
                PassOn(kPropHandlerOkText, &value);
            } else {
                PassOn(kPropHandlerOkText, nullptr);
            }
            if (gApplication) gApplication->SendNotis(nullptr);
        }
    }
    // The base gets every event, including those handled above.
    CFileDialogBehavior::DialogHook(event, detail);
}

namespace {

// Stands for the target while the handler delivers: what it sets goes into the message.
class CMessageFiller final : public CObject {
public:
    // The message is borrowed without a reference; Perform keeps it alive as long as the filler is
    // in use.
    explicit CMessageFiller(TMessage* message) : message(message) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        // A null value is stored as an empty element.
        TValue copy = value ? *value : TValue();
        message->SetElement(tag, &copy, true);
        return 0;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        // Reading has to work too, because Perform asks its current target for the files just
        // delivered to it.
        TempRef<TValue> element(message->LookupElement(tag));
        if (!element) return kStatusPropertyRefused;
        *out = *element.Get();
        return 0;
    }

private:
    TMessage* message;
};

} // namespace

void CMivoFileDialog::Perform(TMessage* message) {
    CObject* target = Target();
    // Declared out here so that the filler lives until the function ends; `into` points at it well
    // after the block that makes it.
    TempRef<CObject> filler;
    TMessage* posted = nullptr;
    if (optionsMode == 1 && options) {
        // The cast holds because PrepareDialog makes a TMessage whenever it sets mode 1.
        posted = static_cast<TMessage*>(options);
        posted->SetMessageTag(MessageOf(kind));
        filler = TempRef<CObject>(new CMessageFiller(posted));
        // The target is held by an extra reference while the filler stands in its place, and is
        // released where it is put back.
        target->AddRef();
        SetTarget(filler.Get());
    } else if (optionsMode == 2 && options && target) {
        // In mode 2 the options reach the target before the files do, so they are in force when
        // the base delivers.
        const int32_t n = options->ElementCount();
        for (int32_t i = 1; i <= n; ++i) {
            uint32_t key = 0;
            TempRef<TValue> element(options->NthElement(i, &key));
            if (element) target->SetProperty(key, element.Get(), nullptr);
        }
    }
    // Read after the exchange: this is the filler when a message is built and the real target
    // otherwise, so the code below works for both.
    CObject* into = Target();
    auto set = [&](uint32_t tag, const TValue& value) {
        if (into) into->SetProperty(tag, &value, nullptr);
    };
    try {
        CFileDialogBehavior::Perform(message);
        switch (kind) {
        case kMivoDialogOpen:
            if (openOriginal && into) {
                TValue files;
                // The delivered files are checked, and not the selection last seen by DialogHook.
                into->GetProperty(kElemFiles, &files, nullptr, false);
                if (ContainsStationery(&files)) set(kPropOpenOriginal, TValue(kTypeBoolean, 1));
            }
            if (readOnly) set(0x7D237, TValue(kTypeTag, 0x52656164));
            break;
        case kMivoDialogSetData:
            set(kElemFiles, currentItem);
            set(kPropSetDataOption, TValue(kTypeBoolean, setDataOption ? 1 : 0));
            // The sub option counts only together with the main one.
            if (setDataOption && setDataSubOption)
                set(kPropSetDataSubOption, TValue(kTypeBoolean, 1));
            break;
        case kMivoDialogSaveNamed:
        case kMivoDialogSave:
            if (kind == kMivoDialogSaveNamed) {
                // The value set below is `target`, the object the dialog was opened for, and not
                // the filler that Target() answers now.
                if (!target) break;
                set(kElemFiles, TValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(target)));
                if (saveOption67837) set(kPropSaveOption67837, TValue(kTypeBoolean, 1));
            }
            // Left out when the user ends with the state the dialog began with.
            if (saveAsStationery != preparedStationery)
                set(kPropSaveAsStationery, TValue(kTypeBoolean, saveAsStationery ? 1 : 0));
            if (saveOption67857) set(kPropSaveOption67857, TValue(kTypeBoolean, 1));
            break;
        default:
            set(kElemFiles, currentItem);
            set(kElemItemSaved, TValue(kTypeBoolean, 1));
            break;
        }
        // Both tests are needed: a save dialog is set to position 1 even if no translator matched,
        // and then there is no id to pass on.
        if (CurrentFormat() > 0 && TranslatorAt(position))
            set(kPropFormat,
                TValue(kTypeTranslatorIndex, static_cast<uint32_t>(TranslatorAt(position))));
    } catch (...) {
        // The real target must be back before the filler is destroyed. The message stays in
        // `options` and is released by the next PrepareDialog or by the destructor.
        if (posted) {
            SetTarget(target);
            target->Release();
        }
        throw;
    }
    if (posted) {
        SetTarget(target);
        target->Release();
        // Cleared before posting, so that the message has one owner, `posted`, and is released
        // once whether posting succeeds or throws.
        options = nullptr; // the message goes to the queue
        if (gApplication && gApplication->MsgDispatcher()) {
            try {
                gApplication->MsgDispatcher()->PostMessage(posted, nullptr, nullptr,
                                                           kPostFromDialog);
            } catch (...) {
                posted->Release();
                throw;
            }
        }
        // Drops the dialog's reference; without an application or a dispatcher the message ends
        // here, undelivered.
        posted->Release();
    }
    if (options) options->Release();
    options = nullptr;
}

void CMivoFileDialog::CleanupDialog(TMessage* message) {
    if (detailText) detailText->Release();
    detailText = nullptr;
    CFileDialogBehavior::CleanupDialog(message);
}

int32_t CMivoFileDialog::DoOptions(TMessage* message) {
    // The lowest bit of the status from SelectedByUser says whether the translator has options. A
    // query gets just this answer, without a dialog.
    if (!(selectStatus & 1)) return kStatusFileDialogNoOptions;
    if (message && message->IsQuery()) return 0;
    // Needed in mode 2, where PrepareDialog leaves `options` null.
    if (!options) options = new TRecord(0);
    translators->OptionsDialog(TranslatorAt(position), options);
    return 0;
}

// ---- properties ----

int32_t CMivoFileDialog::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    // The properties of this class take no parameter, so a request with one belongs to the base.
    if (parameter) return CFileDialogBehavior::GetProperty(tag, out, parameter, flag);
    auto boolean = [&](bool on) {
        out->Set(kTypeBoolean, on ? 1u : 0u);
        return 0;
    };
    switch (tag) {
    case kPropSaveOption67837:
        return boolean(saveOption67837);
    case kPropSaveOption67857:
        return boolean(saveOption67857);
    case kPropSaveAsStationery:
        return boolean(saveAsStationery);
    case kPropOpenOriginal:
        // Refused means that the choice has no sense now: it is offered only in the open dialog
        // and while the selection holds stationery.
        if (kind != kMivoDialogOpen || !selectionIsStationery) return kStatusPropertyRefused;
        return boolean(openOriginal);
    case kPropSetDataSubOption:
        if (!setDataOption) return kStatusPropertyRefused;
        return boolean(setDataSubOption);
    case kPropSetDataOption:
        if (setDataOptionState < 0) return kStatusPropertyRefused;
        // The fixed status comes with a value, true, so the control can be shown switched on but
        // not changed.
        if (setDataOptionState == 1) {
            boolean(true);
            return kStatusFileDialogFixed;
        }
        return boolean(setDataOption);
    case kPropFormat: {
        // May choose the first format as a side effect.
        const int32_t at = CurrentFormat();
        if (at > 0)
            out->Set(kTypeIndex, static_cast<uint32_t>(at));
        else
            out->Set(kTypeTag, kFormatAllFiles);
        // With one format or none there is nothing to choose.
        return match->matchList && FormatList().size() <= 1 ? kStatusFileDialogFixed : 0;
    }
    case kPropFormatDetailText: {
        if (!detailText) return kStatusPropertyRefused;
        // Parameters are filled in on a copy, so the stored text keeps its placeholders and is
        // worked out anew at each reading.
        CStr copy(*detailText);
        copy.ProcessParams(nullptr, this, nullptr, 0);
        *out = StringValue(copy);
        return 0;
    }
    case kPropOpenReadOnlyBox:
        // While stationery is selected, read-only is offered only if the original itself is to be
        // opened.
        if (selectionIsStationery && !openOriginal) return kStatusPropertyRefused;
        return boolean(readOnly);
    case kPropCurrentItem:
        *out = currentItem;
        return 0;
    default:
        break;
    }
    return CFileDialogBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CMivoFileDialog::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CFileDialogBehavior::SetProperty(tag, value, parameter);
    // Only the switches read their value as a boolean.
    const bool boolTag = tag == kPropSaveOption67837 || tag == kPropSaveOption67857 ||
                         tag == kPropSaveAsStationery || tag == kPropOpenOriginal ||
                         tag == kPropSetDataSubOption || tag == kPropSetDataOption ||
                         tag == kPropOpenReadOnlyBox;
    // A null or empty value switches off.
    const bool on = boolTag && value && !value->IsEmpty() && value->GetBoolean();
    switch (tag) {
    case kPropSaveOption67837:
        saveOption67837 = on;
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropSaveOption67857:
        saveOption67857 = on;
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropSaveAsStationery: {
        saveAsStationery = on;
        const TValue extension = StringValue(CStr(on ? u"vlt" : u"vld"));
        // Passed on directly, so extensionSet stays unchanged and a later format may still bring
        // its own extension.
        PassOn(kPropHandlerDefaultExtensionToo, &extension);
        Changed(tag, true);
        return kStatusFileDialogChanged;
    }
    case kPropOpenOriginal:
        openOriginal = on;
        if (kind == kMivoDialogOpen && selectionIsStationery) {
            CStr text;
            // With the original chosen, null goes to the handler; without it, the stationery text
            // of the button returns, as in DialogHook.
            if (!on) TStringList(kDialogTextList, nullptr).GetString(kStringOpenStationery, &text);
            const TValue shown = StringValue(text);
            PassOn(kPropHandlerOkText, on ? nullptr : &shown);
        }
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropSetDataSubOption:
        if (!setDataOption) return kStatusPropertyRefused;
        setDataSubOption = on;
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropSetDataOption:
        if (setDataOptionState < 0) return kStatusPropertyRefused;
        // A forced option reports that its value is fixed, which differs from the refusal of a
        // target that does not have it.
        if (setDataOptionState == 1) return kStatusFileDialogValueFixed;
        setDataOption = on;
        // The sub option becomes available or refused along with this switch, so the change is
        // announced under tag 0 rather than under this tag.
        Changed(0, true);
        if (gApplication) gApplication->SendNotis(nullptr);
        return kStatusFileDialogChanged;
    case kPropFormat: {
        const std::vector<int32_t> list = FormatList();
        if (list.size() <= 1) return kStatusFileDialogValueFixed;
        int32_t at = 0;
        if (!value || value->IsEmpty()) return kStatusFileDialogBadFormat;
        // The one tag accepted here is that for all files, and it leaves `at` at 0.
        if (value->Type() == kTypeTag || value->Type() == 0x8D000) {
            if (value->GetTag() != kFormatAllFiles) ThrowError(kStatusFileDialogBadFormat);
        } else if (value->Type() == kTypeIndex) {
            at = static_cast<int32_t>(value->payload);
        } else {
            at = value->GetInt32();
        }
        // Position 0 is valid besides the list's own: with three formats 0 to 3 pass, and 4 or -1
        // throws.
        if (at < 0 || at > static_cast<int32_t>(list.size()))
            ThrowError(kStatusFileDialogBadFormat);
        if ((kind == kMivoDialogSave || kind == kMivoDialogSaveNamed) && at > 0) {
            // In a save dialog the stationery switch follows the format. A format without a
            // default extension answers -1 and leaves the switch alone.
            const int32_t bit = StationeryDetail(TranslatorAt(at));
            if (bit >= 0 && (bit == 1) != saveAsStationery) saveAsStationery = bit == 1;
        }
        // If this throws, the steps below are skipped, so a format that failed is not remembered.
        SetFormat(at);
        if (kind <= kMivoDialogSetData && PlfmHandler()) PlfmHandler()->DoAction();
        if (formatKey && gApplication) {
            // For all files the name stays empty, and the empty preference makes InitialFormat
            // start with its default next time.
            TValue name;
            if (const int32_t id = TranslatorAt(position); position > 0 && id > 0)
                translators->GetName(id, &name);
            gApplication->SetSessionPreference(formatKey, &name);
        }
        return kStatusFileDialogChanged;
    }
    case kPropFormatDetailText:
        if (!detailText) detailText = new CStr;
        *detailText = StringOfValue(value);
        // Tells ApplyFormat, which may be running around this call, not to replace the text by the
        // translator's default.
        detailTextSet = true;
        Changed(tag, true);
        if (gApplication) gApplication->SendNotis(nullptr);
        return kStatusFileDialogChanged;
    case kPropOpenReadOnlyBox:
        readOnly = on;
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropCurrentItem:
        SetCurrentItem(value);
        // What the translator offers may depend on the item, so it is told again, with the tag as
        // the reason, and its status is renewed. Without a format there is no one to tell.
        if (const int32_t id = TranslatorAt(position))
            selectStatus =
                translators->SelectedByUser(id, true, this, kPropCurrentItem, options, match);
        Changed(tag, true);
        return kStatusFileDialogChanged;
    case kPropHandlerDefaultExtension:
    case kPropHandlerDefaultExtensionToo:
        // As with the detail text, this keeps ApplyFormat from overwriting an extension that a
        // translator sets while it is being selected.
        extensionSet = true;
        return PassOn(tag, value);
    default:
        break;
    }
    return CFileDialogBehavior::SetProperty(tag, value, parameter);
}
