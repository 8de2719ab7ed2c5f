// The formula and floating-object ranges of a Word 97 text access.
#include "extensions/wordio97/word97_ranges.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_sub_text_importer.h"
#include "extensions/wordio97/word97_tables.h"
#include "extensions/wordio97/word97_text_access.h"

#include <algorithm>
#include <cstring>

namespace Word97 {

namespace {

// The rectangle of a size answer: left, top, right, bottom in 16.16 points.
struct TRangeRect {
    int32_t left, top, right, bottom;
};
// AnswerSize hands the rectangle out as raw bytes with this size, so padding or another field
// would change the answer.
static_assert(sizeof(TRangeRect) == 16);

// Scales a width by limit / height, rounded to the nearest with halves away from zero. The product
// is 64-bit because two 16.16 numbers overflow 32 bits. Width 300, height 200 and limit 101 give
// (30300 + 100) / 200 = 152. The height must not be 0.
int32_t ScaledWidth(int32_t width, int32_t height, int32_t limit) {
    const int64_t product = int64_t(width) * limit;
    const int64_t half = height / 2;
    return int32_t((product + (product >= 0 ? half : -half)) / height);
}

} // namespace

void FitObjectSize(int32_t type, int32_t available, int32_t* width, int32_t* height) {
    const int32_t limit = available - kObjectHeightMargin;
    // With 104 points available the limit is 100: a picture of 300 by 200 becomes 150 by 100, a
    // text box 300 by 100. An available height of 0 makes the limit negative and means no cut.
    // Passing this test also keeps ScaledWidth from dividing by 0.
    if (limit > 0 && *height > limit) {
        if (type == kObjectPictureShape || type == kObjectInlinePicture || type == kObjectOle) {
            *width = ScaledWidth(*width, *height, limit);
            *height = limit;
        } else if (type == kObjectShape || type == kObjectTable) {
            *height = limit;
        }
    }
    // Comes after the cut, so a width scaled below one point is raised too, at the cost of the
    // proportions. Half a point becomes six, exactly one point stays.
    if (*width < kSmallestObjectSize) *width = kTinyObjectSize;
    if (*height < kSmallestObjectSize) *height = kTinyObjectSize;
}

// Defined here because the iterator template in the header sees the text access only as a forward
// declaration.
int32_t BlockStartOf(const XWord97TextAccess* access) {
    return access->BlockStart();
}

// Destroying the list detaches each range before releasing it, so a range still held elsewhere
// lives on without a holder.
XWord97FormulaRangeIterator::~XWord97FormulaRangeIterator() = default;

void XWord97FormulaRangeIterator::Place(int32_t length, const std::u16string& formula) {
    // The list takes over the new range's reference and releases it at its end.
    if (Free()) list.Add(new XWord97FormulaRange(this, access->BlockStart(), length, formula));
}

// Without `out` a new string is handed back; otherwise `out` is overwritten and returned.
CStr* XWord97FormulaRange::GetFormulaText(CStr* out) {
    if (!out) return new CStr(formula.c_str());
    *out = formula.c_str();
    return out;
}

XWord97IndexRangeIterator::~XWord97IndexRangeIterator() = default;

void XWord97IndexRangeIterator::Place(int32_t fieldCp, const TWord97IndexEntry& entry) {
    // Compared by field, not by position, so meeting the same field again adds nothing while
    // different fields may share one block start.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.At(i)->FieldCp() == fieldCp) return;
    list.Add(new XWord97IndexRange(this, access->BlockStart(), fieldCp, entry));
}

int32_t XWord97IndexRange::LevelCount(int32_t synonym) {
    // An entry has one synonym, numbered from 1; another number has no levels.
    return synonym == 1 ? int32_t(entry.levels.size()) : 0;
}

namespace {

CStr* FillText(CStr* out, const std::u16string& text) {
    if (!out) return new CStr(text.c_str());
    *out = text.c_str();
    return out;
}

// Levels count from 1, so level 1 is element 0. Null means no such synonym or level; otherwise the
// pointer leads into the entry's own vector.
const std::u16string* LevelOf(const std::vector<std::u16string>& of, int32_t synonym,
                              int32_t level) {
    if (synonym != 1 || level < 1 || size_t(level) > of.size()) return nullptr;
    return &of[size_t(level - 1)];
}

} // namespace

CStr* XWord97IndexRange::GetLevelText(int32_t synonym, int32_t level, CStr* out) {
    const std::u16string* text = LevelOf(entry.levels, synonym, level);
    // A missing level reads as empty text, not as null, unlike a missing sort key.
    return FillText(out, text ? *text : std::u16string());
}

CStr* XWord97IndexRange::GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) {
    const std::u16string* key = LevelOf(entry.keys, synonym, level);
    // Emptied first, so that a null answer, meaning no sort key, does not leave old text in `out`.
    if (out) *out = u"";
    if (!key || key->empty()) return nullptr;
    return FillText(out, *key);
}

XWord97FloatingObjectRangeIterator::~XWord97FloatingObjectRangeIterator() = default;

void XWord97FloatingObjectRangeIterator::Place(const TWord97Object& object) {
    if (Free()) list.Add(new XWord97FloatingObjectRange(this, access->BlockStart(), object));
}

XWord97FloatingObjectRange::~XWord97FloatingObjectRange() {
    if (made) made->Release();
}

void XWord97FloatingObjectRange::Detach() {
    holder = nullptr;
    if (!made) return;
    // The list detaches its ranges in its destructor, and an exception leaving a destructor would
    // end the program.
    try {
        const TValue done(kTypeImportFinished, uintptr_t{1});
        made->SetProperty(kPropImportFinished, &done, nullptr);
    } catch (CException* e) {
        // An object that does not take the mark keeps what it has.
        e->Release();
    }
}

int32_t XWord97FloatingObjectRange::GetProperty(uint32_t tag, TValue* out, const TValue*, bool) {
    // Asking without `out` answers 0 for the two known tags and makes nothing.
    if (tag == kPropRangeObject) return out ? AnswerObject(out) : 0;
    if (tag == kPropRangeSize) return out ? AnswerSize(out) : 0;
    return kStatusPropertyRefused;
}

int32_t XWord97FloatingObjectRange::SetProperty(uint32_t, const TValue*, const TValue*) {
    ThrowError(kWordErrorNoInput);
}

// Makes the object anew on each request. The previous one is released only once the new one
// exists, and the new size is kept for AnswerSize. What cannot be made is answered with a status,
// but a detached range throws, since the reader is reached through its holder.
int32_t XWord97FloatingObjectRange::AnswerObject(TValue* out) {
    if (!holder) ThrowError(kWordErrorNoInput);
    TWord97HeaderHandler* handler = holder->Access()->Reader();
    const TWord97HeaderHandler& reader = *handler;
    if (object.type == kObjectShape) return AnswerTextBox(handler, out);
    if (object.type == kObjectTable) return AnswerTable(handler, out);
    if (object.type == kObjectOle) {
        // Without a compound file there is nothing to make; an object its pool does not give
        // shows its alternative picture, if it has one.
        if (!reader.Storage()) return NotMade(out);
        CObject* component = nullptr;
        int32_t w = 0, h = 0;
        if (MakeEmbeddedObject(*handler, object.id, out, &component, &w, &h) == 0) {
            if (made) made->Release();
            made = component;
            width = w;
            height = h;
            return 0;
        }
        if (!object.alternative) return NotMade(out);
        // The range itself turns into an inline picture, so later requests go straight to the
        // alternative and `id` now means a position in "Data".
        object.type = kObjectInlinePicture;
        object.id = object.alternativeFcPic;
    }
    TWord97Picture picture;
    switch (object.type) {
    case kObjectPictureShape:
        ReadShapePicture(reader, object.kind, object.id, &picture);
        break;
    case kObjectInlinePicture:
        ReadInlinePicture(reader, object.id, &picture);
        break;
    default:
        picture.status = kStatusNotMade;
        break;
    }
    CObject* component = nullptr;
    int32_t status = picture.status;
    // A failed read skips the making and leaves through the same exit as a failed making.
    if (status >= 0) status = MakeObjectPicture(reader.Document(), picture, out, &component);
    if (status < 0) return NotMade(out);
    if (made) made->Release();
    made = component;
    width = picture.width;
    height = picture.height;
    return 0;
}

int32_t XWord97FloatingObjectRange::AnswerTextBox(TWord97HeaderHandler* reader, TValue* out) {
    // Only the main text and the headers have text boxes.
    if (object.kind != kStoryMain && object.kind != kStoryHeaders) return NotMade(out);
    const bool headers = object.kind == kStoryHeaders;
    // The upper 16 bits hold the text box's number, counted from 1. For 0x00030000 it is 3, and
    // the text runs from cps[2] to cps[3].
    const uint32_t number = reader->DrawingGroup().FindTextBoxId(object.id) >> 16;
    const int32_t count = headers ? reader->HeaderTextBoxCount() : reader->TextBoxCount();
    const std::vector<int32_t>& cps = reader->TextBoxCps(headers);
    // Number 0, a number past the count or without an end position, and an empty text are all not
    // made.
    if (number < 1 || int64_t(number) > count || number >= cps.size() || cps[number - 1] < 0 ||
        cps[number] <= cps[number - 1])
        return NotMade(out);
    TempRef<XWord97TextAccess> text(
        new XWord97TextBoxTextAccess(reader, headers ? kStoryHeaderTextBoxes : kStoryTextBoxes,
                                     cps[number - 1], cps[number] - cps[number - 1]));
    CObject* component = nullptr;
    if (MakeTextElement(reader->Document(), text.Get(), out, &component) < 0) return NotMade(out);
    if (made) made->Release();
    made = component;
    // The story kind selects the anchor table, so it is the shape's own kind, not that of the text
    // box story.
    ShapeSize(*reader, object.kind, object.id, &width, &height);
    return 0;
}

int32_t XWord97FloatingObjectRange::AnswerTable(TWord97HeaderHandler* reader, TValue* out) {
    CObject* component = nullptr;
    int32_t w = 0, h = 0;
    // A damaged table throws: the text then keeps the placeholder.
    const int32_t status = MakeTableElement(reader, object.kind, object.textStart,
                                            int32_t(object.id), out, &component, &w, &h);
    if (status < 0 || !component) return NotMade(out);
    if (made) made->Release();
    made = component;
    width = w;
    height = h;
    return 0;
}

// Empties `out` as well, so no token from a failed attempt reaches the caller.
int32_t XWord97FloatingObjectRange::NotMade(TValue* out) {
    *out = TValue();
    return kStatusNotMade;
}

int32_t XWord97FloatingObjectRange::AnswerSize(TValue* out) const {
    // A height of 0 means the size is not known yet, as before the object is made or SetSize is
    // called.
    if (height <= 0) return kStatusPropertyRefused;
    int32_t w = width, h = height;
    // Works on copies, so the stored size stays unfitted. A detached range has no available height
    // to ask for and gets only the smallest sizes applied.
    FitObjectSize(object.type, holder ? holder->Access()->Reader()->AvailableHeight() : 0, &w, &h);
    const TRangeRect rect{0, 0, w, h};
    out->Set(kTypeRangeSize, &rect, int16_t(sizeof rect), false);
    return 0;
}

} // namespace Word97
