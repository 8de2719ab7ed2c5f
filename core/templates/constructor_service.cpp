/*
 * Builds object trees from binary template streams. The service opens a resource or takes a stream
 * and calls ConstructNext until the end; that reads a record header, looks up the format, turns
 * the descriptors into message elements and has gConstructorList make the object. Objects are
 * numbered by record within a level, so that records can name each other; a reference to an object
 * not yet made waits until Finish sets it as a property. An include record pushes a level with its
 * own stream, numbers and resource context, and a level must be finished before it is dropped.
 */
#include "core/templates/constructor_service.h"

#include "core/numeric/fixed_point.h"
#include "core/strings/access_key_str.h"
#include "core/services/class_factory.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/streams/item_stream.h"
#include "core/kernel/message.h"
#include "core/resources/resource_dict.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "core/templates/template_format_list.h"
#include "core/templates/ui_point_scale.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/storage_item.h"

#include <cstring>
#include <vector>

// Read once when a constructor is made, so a change reaches later constructors only; while null
// the factors stay at 1.0.
TUIPointToPixelHook gUIPointToPixel = nullptr;

// ConstructFromStream recognises this class by its tag before it casts a caught CException.
TClass CChangeTmplException::sClass(kCChangeTmplExceptionClassTag, kCExceptionClassTag, 0,
                                    &CException::RegisterClass);

namespace {

// An element of this tag waiting for a later object holds 1 until then; any other holds 0.
constexpr uint32_t kTagPlaceholderOne = 0x9101A;
// Formats that make no object and take no place among the numbered objects.
constexpr uint32_t kSilentFormats[] = {0x8F940,  0xAD040,           0x199140,       0x19A640,
                                       0x2FC040, kTemplateUnscaled, kFmtPanelHeader};
// Nested blocks of records nest at most this deep.
constexpr int kMaxNestedDepth = 16;

THelpTextRegistrar sHelpTextRegistrar = nullptr;

bool IsSilentFormat(uint32_t tag) {
    for (uint32_t silent : kSilentFormats)
        if (silent == tag) return true;
    return false;
}

// v (16.16 or integer) times a 16.16 factor, rounded.
int32_t Scaled(int32_t v, int32_t factor) {
    // The 64-bit product cannot overflow. With a factor of 1.5 (0x18000) 3 becomes 5 and -3
    // becomes -4, since adding 0x8000 before the shift rounds halves upwards.
    return static_cast<int32_t>((int64_t{v} * factor + 0x8000) >> 16);
}
// An integer times a 16.16 factor as a 16.16 value rounded to whole units.
int32_t IntegerToFixed(int32_t v, int32_t factor) {
    // Integer times 16.16 is 16.16 already, so nothing is shifted back: 10 times 0x18000 is
    // 0xF0000, which is 15.0.
    return FxRoundToUnit(static_cast<int32_t>(int64_t{v} * factor));
}

// Keeps a stream's position limit for one record and restores the previous one.
class TLimitGuard {
public:
    TLimitGuard(TStream* stream, int32_t limit)
        : stream(stream), previous(stream->SetStreamLimit(limit)) {}
    ~TLimitGuard() { stream->SetStreamLimit(previous); }
    TLimitGuard(const TLimitGuard&) = delete;
    TLimitGuard& operator=(const TLimitGuard&) = delete;

private:
    TStream* stream;
    int32_t previous;
};

uint16_t ReadU16(TStream& s) {
    uint16_t v;
    s >> v;
    return v;
}
uint32_t ReadU32(TStream& s) {
    uint32_t v;
    s >> v;
    return v;
}

// Sets the element, taking over the value's contents.
void PutElement(TMessage* message, uint32_t tag, TValue* value) {
    message->SetElement(tag, value, false);
}

// One format of the list, its descriptors reached through the list's handle while the view
// lives; the list must not change meanwhile.
class TFormatView {
public:
    TFormatView(CTemplateFormatList* list, int32_t index) : list(list), index(index) {
        // An index of 0 leaves count and class tag at 0, so loops over an unknown format do
        // nothing, and the destructor has no handle to give back.
        if (index > 0) count = list->ComputeParameterDataHdl(index, &first, &classTag);
    }
    ~TFormatView() {
        if (index > 0) list->ReleaseParameterDataHdl(index, &first);
    }
    TFormatView(const TFormatView&) = delete;
    TFormatView& operator=(const TFormatView&) = delete;

    bool Known() const { return index > 0; }
    uint32_t ClassTag() const { return classTag; }
    int32_t Count() const { return count; }
    TTemplateDescriptor At(int32_t i) const { return TemplateDescriptorAt(first, i); }

private:
    CTemplateFormatList* list;
    int32_t index;
    THandle first;
    uint32_t classTag = 0;
    int32_t count = 0;
};

} // namespace

THelpTextRegistrar SetTemplateHelpTextRegistrar(THelpTextRegistrar registrar) {
    const THelpTextRegistrar previous = sHelpTextRegistrar;
    sHelpTextRegistrar = registrar;
    return previous;
}

namespace Sorvex {

// ---- the numbered objects of a level ----

class XConstructorObjects final : public XBase<TInterfaceList<IConstructorObjects>> {
public:
    // Places can be null: a record that made no object can still take a number.
    ~XConstructorObjects() override {
        for (CObject* object : objects)
            if (object) object->Release();
    }
    int32_t Count() override { return static_cast<int32_t>(objects.size()); }
    CObject* AcquireObject(int32_t number) override {
        CObject* object = nullptr;
        if (!GetObject(number, &object) || !object) return nullptr;
        object->AddRef();
        return object;
    }
    // True means that the number is taken, not that an object is there, so callers test the
    // pointer too. The object in *out is borrowed.
    bool GetObject(int32_t number, CObject** out) override {
        if (number < 1 || number > Count()) return false;
        if (out) *out = objects[static_cast<size_t>(number) - 1];
        return true;
    }
    void AddObject(CObject* object) override {
        // The place is made before the reference is taken, so that a failing push_back leaves no
        // reference behind.
        objects.push_back(nullptr);
        if (object) object->AddRef();
        objects.back() = object;
    }

private:
    std::vector<CObject*> objects; // one reference each
};

// ---- the constructor ----

class XConstructor final : public XBase<TInterfaceList<IConstructor>> {
public:
    // A null list is accepted here and refused by ConstructNext. The first level is added at once
    // and stays until the destructor, which is why levels.back() needs no test elsewhere.
    explicit XConstructor(CTemplateFormatList* formatList) : formats(formatList) {
        if (formats) formats->AddRef();
        TPoint<int32_t> factors{kFixedOne, kFixedOne};
        if (gUIPointToPixel) gUIPointToPixel(&factors);
        scaleX = factors.x;
        scaleY = factors.y;
        levels.emplace_back();
    }
    ~XConstructor() override {
        while (!levels.empty())
            DropLevel();
        if (formats) formats->Release();
    }

    int32_t ConstructNext(CObject* parent, TValue* parameters, CObject** made) override;
    void Finish() override;
    void RequestStop() override { stopRequested = true; }
    void SetStream(TStream* stream) override;
    TStream* AcquireStream() override {
        TStream* stream = levels.back().stream;
        if (stream) stream->AddRef();
        return stream;
    }
    void SetObjects(IConstructorObjects* objects) override {
        // The new list gets its reference before the old one loses its own, so setting the same
        // list again does not destroy it.
        if (objects) objects->AddRef();
        if (levels.back().objects) levels.back().objects->Release();
        levels.back().objects = objects;
    }
    IVLUnknown* AcquireObjects(const TGUID& iid) override {
        return Objects(levels.back())->AcquireInterface(iid);
    }
    void SetResourceContext(const TResSpec& context) override { levels.back().context = context; }
    void GetResourceContext(TResSpec* context) override {
        if (context) *context = levels.back().context;
    }
    int32_t ScaleX() override { return scaleX; }
    int32_t ScaleY() override { return scaleY; }

    bool StopRequested() const { return stopRequested; }

private:
    // A reference to an object of the level that is made later.
    struct TPending {
        CObject* target = nullptr; // the object whose property it is (no reference)
        uint32_t tag = 0;
        uint32_t type = 0;
        int32_t number = 0;
        // Which level the number counts in. An included template makes the object one level
        // further down than the record that named the number.
        size_t level = 0;
    };
    struct TLevel {
        TStream* stream = nullptr;              // one reference
        IConstructorObjects* objects = nullptr; // one reference
        std::vector<TPending> pending;
        TResSpec context{};
    };
    // What one record collects besides the message.
    struct TRecordState {
        std::vector<TPending> pending;
        CStr* helpText = nullptr; // one reference
        uint32_t helpRef = 0;
        bool hasHelpRef = false;
        ~TRecordState() {
            if (helpText) helpText->Release();
        }
    };

    IConstructorObjects* Objects(TLevel& level) {
        if (!level.objects) level.objects = new XConstructorObjects;
        return level.objects;
    }
    // References still pending are lost with the level, so ConstructNext calls Finish first.
    void DropLevel() {
        TLevel& level = levels.back();
        if (level.stream) level.stream->Release();
        if (level.objects) level.objects->Release();
        levels.pop_back();
    }
    // Reads a record header from the current level's stream: the format tag, and unless it is
    // 0 the length, checked against the stream. Answers the record's end in *end.
    uint32_t ReadRecordHeader(TStream& stream, int32_t* end);
    // The presence mask of a record of the format.
    static uint32_t ReadMask(TStream& stream, const TFormatView& format);
    // Fills the message from the descriptors of the format, from `first` on.
    void ReadDescriptors(TStream& stream, const TFormatView& format, uint32_t mask, int32_t first,
                         TMessage* message, TRecordState* state);
    // Reads one descriptor value; false when it gives no element.
    bool ReadValue(TStream& stream, const TTemplateDescriptor& d, TMessage* message, TValue* value);
    void ReadStringListRef(TStream& stream, const TTemplateDescriptor& d, TMessage* message,
                           TValue* value, bool* present);
    // Scales the dimensions inside a block of nested records of the format in place.
    void ScaleBlock(uint8_t* data, int32_t size, uint32_t formatTag, int depth);
    int32_t ScaleRecord(uint8_t* data, int32_t size, const TFormatView& format, int depth);
    // Opens the template the include record names and makes it the current level.
    void PushIncluded(const RItem& item);

    std::vector<TLevel> levels; // the current level last
    CTemplateFormatList* formats;
    // The 16.16 factors are shared by all levels, so an included template is scaled like the one
    // that includes it.
    int32_t scaleX;
    int32_t scaleY;
    bool stopRequested = false;
};

uint32_t XConstructor::ReadRecordHeader(TStream& stream, int32_t* end) {
    const uint32_t tag = ReadU32(stream);
    // A tag of 0 ends the level and has no length after it; *end is left as it was.
    if (tag == 0) return 0;
    // The length counts the bytes after the header: with the tag at 100, the length is at 104, the
    // content starts at 106, and a length of 20 ends it at 126. Read as a signed number, 0x8000
    // and more is refused.
    const int16_t length = static_cast<int16_t>(ReadU16(stream));
    const int32_t start = stream.GetPos();
    if (length < 0 || length > stream.EoF() - start) ThrowError(kStatusStreamPastEnd);
    *end = start + length;
    return tag;
}

uint32_t XConstructor::ReadMask(TStream& stream, const TFormatView& format) {
    if (format.Count() == 0) {
        // A format without descriptors still has a 16-bit mask in the stream, which is stepped
        // over.
        stream.SetPos(2, 1);
        return 0;
    }
    // The width depends on the first descriptor alone; the upper bits of a 16-bit mask count as 0.
    if (format.At(0).flags & kTmplLongMask) return ReadU32(stream);
    return ReadU16(stream);
}

void XConstructor::SetStream(TStream* stream) {
    if (stream) {
        // Peeks at the first tag and goes back, so that ConstructNext meets the record again and
        // skips it as a silent format. The factors then stay at 1.0 for the rest of this
        // constructor's life, also if another stream is set. PushIncluded does not come through
        // here, so the tag has no such effect at the start of an included template.
        const int32_t at = stream->GetPos();
        try {
            if (ReadU32(*stream) == kTemplateUnscaled) scaleX = scaleY = kFixedOne;
        } catch (CException* e) {
            e->Release(); // a stream too short to peek at keeps the factors
        }
        stream->SetPos(at);
        stream->AddRef();
    }
    TLevel& level = levels.back();
    if (level.stream) level.stream->Release();
    level.stream = stream;
}

// The block holds records of one format back to back, without headers or masks, so ScaleRecord
// finds each end by walking the descriptors. An unknown format leaves the bytes unscaled.
void XConstructor::ScaleBlock(uint8_t* data, int32_t size, uint32_t formatTag, int depth) {
    // Formats can nest themselves, and this ends the recursion: ReadValue starts at depth 1, so
    // the seventeenth level throws.
    if (depth > kMaxNestedDepth) ThrowError(kStatusTemplateTooDeep);
    const TFormatView format(formats, formats->FindFormat(formatTag));
    if (format.Count() == 0) return;
    int32_t at = 0;
    while (at < size) {
        const int32_t used = ScaleRecord(data + at, size - at, format, depth);
        // Stopping at 0 prevents an endless loop. Records scaled before the stop stay scaled.
        if (used <= 0) return; // a record of nothing, or one whose end cannot be told
        at += used;
    }
}

// Answers the bytes the record takes, or -1 when it runs past the block or its size cannot be
// told. Values change in place and keep their width, so lengths stored around them remain right.
int32_t XConstructor::ScaleRecord(uint8_t* data, int32_t size, const TFormatView& format,
                                  int depth) {
    int32_t at = 0;
    // Reads a length of one, two or four bytes, told by its first byte: 05 is 5, 81 05 is (1 << 8)
    // | 5 = 261, and C0 to FE start four bytes. FF alone gives 0xFFFFFFFF, which fails the test
    // against the bytes left, so the record ends with -1.
    auto packedLength = [&](uint32_t* length) {
        if (at >= size) return false;
        const uint8_t b = data[at];
        int32_t bytes = b < 0x80 ? 1 : b == 0xFF ? 1 : b < 0xC0 ? 2 : 4;
        if (size - at < bytes) return false;
        if (bytes == 1)
            *length = b == 0xFF ? 0xFFFFFFFFu : b;
        else if (bytes == 2)
            *length = ((b & 0x3Fu) << 8) | data[at + 1];
        else
            *length = ((b & 0x3Fu) << 24) | (uint32_t{data[at + 1]} << 16) |
                      (uint32_t{data[at + 2]} << 8) | data[at + 3];
        at += bytes;
        return *length <= static_cast<uint32_t>(size - at);
    };
    for (int32_t i = 0; i < format.Count(); ++i) {
        const TTemplateDescriptor d = format.At(i);
        const int32_t factor = (d.flags & kTmplScaleX) ? scaleX : scaleY;
        const bool scale = (d.flags & (kTmplScaleX | kTmplScaleY)) != 0;
        uint32_t length = 0;
        if (d.typeId & kTypeArrayBit) {
            if (!packedLength(&length)) return -1;
            ScaleBlock(data + at, static_cast<int32_t>(length), d.typeId & ~kTypeArrayBit,
                       depth + 1);
            at += static_cast<int32_t>(length);
        } else if (d.typeId == kTypeCStr) {
            if (!packedLength(&length)) return -1;
            at += static_cast<int32_t>(length);
        } else if (scale && d.typeId == kTypeFixed) {
            if (size - at < 4) return -1;
            int32_t v;
            std::memcpy(&v, data + at, 4);
            v = FxRoundToUnit(Scaled(v, factor));
            std::memcpy(data + at, &v, 4);
            at += 4;
        } else if (scale && d.typeId == kTypeInt16) {
            if (size - at < 2) return -1;
            int16_t v;
            std::memcpy(&v, data + at, 2);
            // Stays a 16-bit integer here, while ReadValue turns a scaled one into a 16.16 value.
            v = static_cast<int16_t>(Scaled(v, factor));
            std::memcpy(data + at, &v, 2);
            at += 2;
        } else if (d.size > 0) {
            if (size - at < d.size) return -1;
            at += d.size;
        } else {
            return -1;
        }
    }
    return at;
}

void XConstructor::ReadStringListRef(TStream& stream, const TTemplateDescriptor& d,
                                     TMessage* message, TValue* value, bool* present) {
    // The reference is four bytes: string number, access key position, list number. All of d.size
    // is consumed before the number is judged, so a number of 0 or less gives no element but keeps
    // the stream in step.
    const int16_t number = static_cast<int16_t>(ReadU16(stream));
    const uint8_t keyPosition = stream.ReadByte();
    const uint8_t listNumber = stream.ReadByte();
    if (d.size > 4) stream.SetPos(d.size - 4, 1);
    *present = false;
    if (number <= 0) return;
    CDomain* domain = levels.back().context.domain;
    // A string element of the same tag from before is filled in, keeping its access key.
    TempRef<TValue> previous(message->LookupElement(d.paramTag));
    // The element is present here when ReadDescriptors reads a value in order to drop it. An
    // access key string is then changed in its own object, so the included text shows in the
    // including record's element although nothing is put into the message.
    if (previous) {
        CObject* object = previous->ObjectPayload();
        if (object && object->IsA(kCAccessKeyStrClassTag)) {
            ResGetString(number, static_cast<int16_t>(listNumber), domain,
                         static_cast<CStr*>(object));
            return;
        }
    }
    CStr* text = keyPosition != 0 ? new CAccessKeyStr() : new CStr();
    try {
        ResGetString(number, static_cast<int16_t>(listNumber), domain, text);
        if (keyPosition != 0) static_cast<CAccessKeyStr*>(text)->SetAccessKeyPos(keyPosition);
        value->Set(text, keyPosition != 0 ? kCAccessKeyStrClassTag : kTypeCStr);
    } catch (...) {
        text->Release();
        throw;
    }
    text->Release();
    *present = true;
}

bool XConstructor::ReadValue(TStream& stream, const TTemplateDescriptor& d, TMessage* message,
                             TValue* value) {
    // The flag is tested before the type, so typeId and size play no part for a resource
    // reference. The copy of the level's context supplies what belongs to the id, such as its file
    // or domain.
    if (d.flags & kTmplResourceRef) {
        TResSpec spec = levels.back().context;
        spec.id = static_cast<int16_t>(ReadU16(stream));
        value->Set(kTypeResSpec, &spec, static_cast<int16_t>(sizeof spec), false);
        return true;
    }
    const bool scaleH = (d.flags & kTmplScaleX) != 0;
    const bool scaleV = (d.flags & kTmplScaleY) != 0;
    if (scaleH || scaleV) {
        const int32_t factor = scaleH ? scaleX : scaleY;
        if (d.typeId == kTypeFixed) {
            const int32_t v = static_cast<int32_t>(ReadU32(stream));
            value->Set(kTypeFixed, static_cast<uint32_t>(FxRoundToUnit(Scaled(v, factor))));
            return true;
        }
        if (d.typeId == kTypeInt16) {
            const int16_t v = static_cast<int16_t>(ReadU16(stream));
            value->Set(kTypeFixed, static_cast<uint32_t>(IntegerToFixed(v, factor)));
            return true;
        }
    }
    if (d.typeId == kTypeTemplateRect) {
        int32_t r[4];
        for (int i = 0; i < 4; ++i) {
            const int16_t v = static_cast<int16_t>(ReadU16(stream));
            // Entries 0 and 2 are horizontal, 1 and 3 vertical, each scaled only when the flag of
            // its axis is set. An unscaled -2 becomes 0xFFFE0000; the shift is done unsigned to
            // stay clear of shifting a negative number.
            const bool horizontal = (i % 2) == 0;
            const bool scaleIt = horizontal ? scaleH : scaleV;
            r[i] = scaleIt ? IntegerToFixed(v, horizontal ? scaleX : scaleY)
                           : static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
        }
        value->Set(kTypeFixedRect, r, static_cast<int16_t>(sizeof r), false);
        return true;
    }
    if (d.size < 0) {
        // A negative size means a block of nested records if typeId is a format tag, else a value
        // that reads itself from the stream.
        if (formats->FindFormat(d.typeId) != 0) {
            CheckStoredBytes(d.typeId, kStatusStreamPastEnd);
            const uint32_t length = stream.ReadPackedUInt32();
            if (length > 0x7FFF || !stream.BytesAvailable(static_cast<int32_t>(length)))
                ThrowError(kStatusStreamPastEnd);
            std::vector<uint8_t> bytes(length);
            if (length) stream.Read(static_cast<int32_t>(length), bytes.data());
            if ((scaleX != kFixedOne || scaleY != kFixedOne) && length)
                ScaleBlock(bytes.data(), static_cast<int32_t>(length), d.typeId, 1);
            value->Set(d.typeId, bytes.data(), static_cast<int16_t>(length), false);
            return true;
        }
        value->Unflatten(&stream, 0, 0, 0);
        return true;
    }
    if (d.size == 0) {
        if (d.typeId == kTypeCStr || d.typeId == kCAccessKeyStrClassTag) {
            CStr* text = d.typeId == kTypeCStr ? new CStr() : new CAccessKeyStr();
            try {
                text->Unflatten(&stream, 0, 0, 0);
                value->Set(text, d.typeId);
            } catch (...) {
                text->Release();
                throw;
            }
            text->Release();
            return true;
        }
        if (d.typeId == kTypeValueRef) {
            TValue read(stream);
            value->Set(&read, true);
            return true;
        }
        return false;
    }
    if (d.typeId == kTypeResStringRef && d.size >= 4) {
        bool present = false;
        ReadStringListRef(stream, d, message, value, &present);
        return present;
    }
    // The bytes become the value's payload: never of a type that holds an address.
    CheckStoredBytes(d.typeId, kStatusStreamPastEnd);
    std::vector<uint8_t> bytes(static_cast<size_t>(d.size) < 4 ? 4 : static_cast<size_t>(d.size));
    stream.Read(d.size, bytes.data());
    value->Set(d.typeId, bytes.data(), d.size, false);
    return true;
}

void XConstructor::ReadDescriptors(TStream& stream, const TFormatView& format, uint32_t mask,
                                   int32_t first, TMessage* message, TRecordState* state) {
    // Optional descriptors alone use up mask bits. With a required descriptor, two optional ones
    // and mask 2, the first is read, the second (bit 0) is skipped and the third (bit 1) is read.
    // An include record starts at descriptor 2 and bit 2.
    int32_t bit = first;
    for (int32_t i = first; i < format.Count(); ++i) {
        const TTemplateDescriptor d = format.At(i);
        if (d.flags & kTmplOptional) {
            // Shifting by 32 or more is undefined, so optional descriptors beyond the mask count
            // as absent.
            const bool present = bit < 32 && ((mask >> bit) & 1u) != 0;
            ++bit;
            if (!present) continue;
        }
        if (d.flags & kTmplHelpText) {
            if (d.typeId == kTypeCStr) {
                CStr* text = new CStr();
                try {
                    text->Unflatten(&stream, 0, 0, 0);
                } catch (...) {
                    text->Release();
                    throw;
                }
                // An included record's text replaces the one from the including record, the
                // opposite of what happens to message elements.
                if (state->helpText) state->helpText->Release();
                state->helpText = text;
            } else {
                state->helpRef = ReadU32(stream);
                state->hasHelpRef = true;
            }
            continue;
        }
        TempRef<TValue> existing(message->LookupElement(d.paramTag));
        if (existing) {
            if ((d.flags & kTmplMerge) != 0) {
                // The bits are read before the kind is tested, so the stream stays in step when
                // they are not used. 0x10004 merged with 3 gives 0x10007.
                const uint16_t bits = ReadU16(stream);
                // Bits merge into a number only: an element that names an object (the parent)
                // keeps its object.
                if (existing->Kind() == kKindNumeric) {
                    TValue merged(existing->Type(),
                                  static_cast<uint32_t>(existing->GetInt32()) | uint32_t{bits});
                    message->SetElement(d.paramTag, &merged, true);
                }
            } else {
                // An including record set it already: the included value is read and dropped.
                TValue dropped;
                ReadValue(stream, d, message, &dropped);
            }
            continue;
        }
        TValue value;
        if ((d.flags & kTmplObjectNumber) != 0) {
            int32_t number = 0;
            if (d.size == 2)
                number = static_cast<int16_t>(ReadU16(stream));
            else if (d.size == 4)
                number = static_cast<int32_t>(ReadU32(stream));
            else
                ThrowError(kStatusStreamPastEnd);
            // Number 0 names no object and leaves the element out.
            if (number == 0) continue;
            TLevel& level = levels.back();
            CObject* object = nullptr;
            if (Objects(level)->GetObject(number, &object) && object) {
                value.Set(object, d.typeId);
            } else {
                // The target is unknown until step 9. Meanwhile the message holds an integer as
                // placeholder, and Finish later sets the object as a property under the same tag.
                state->pending.push_back(
                    {nullptr, d.paramTag, d.typeId, number, levels.size() - 1});
                value.Set(kTypeInt32, d.paramTag == kTagPlaceholderOne ? 1u : 0u);
            }
            PutElement(message, d.paramTag, &value);
            continue;
        }
        if (ReadValue(stream, d, message, &value)) PutElement(message, d.paramTag, &value);
    }
}

void XConstructor::PushIncluded(const RItem& item) {
    // A template that includes itself ends here.
    if (static_cast<int32_t>(levels.size()) >= kMaxTemplateLevels)
        ThrowError(kStatusTemplateTooDeep);
    TResSpec context{};
    // The context comes from the item, so that resource ids in the included template are looked up
    // where that template was found, not in the including one.
    item.GetResourceAccess(&context);
    TempRef<TStream> stream(new TItemStream(&item));
    // May move the vector, so no TLevel or context reference taken earlier can be used afterwards.
    levels.emplace_back();
    levels.back().context = context;
    levels.back().stream = stream.Get();
    stream->AddRef();
}

int32_t XConstructor::ConstructNext(CObject* parent, TValue* parameters, CObject** made) {
    if (made) *made = nullptr;
    if (!formats) ThrowError(kStatusMissing);
    // 1. The end of a level hands its first object to the level above.
    uint32_t tag = 0;
    int32_t end = 0;
    // Several levels can end at once, hence the loop. Finish needs the level's object list, and
    // the first object must be acquired before DropLevel releases that list. The outermost level
    // is kept and ends the construction.
    for (;;) {
        TStream* stream = levels.back().stream;
        if (!stream) return kConstructEnd;
        tag = ReadRecordHeader(*stream, &end);
        if (tag != 0) break;
        Finish();
        if (levels.size() == 1) return kConstructEnd;
        TempRef<CObject> first(Objects(levels.back())->AcquireObject(1));
        DropLevel();
        Objects(levels.back())->AddObject(first.Get());
    }

    // 2. The format.
    TStream* stream = levels.back().stream;
    const int32_t formatIndex = formats->FindFormat(tag);
    uint32_t classTag = 0;
    formats->ComputeParameterDataHdl(formatIndex, nullptr, &classTag);
    // The cases differ in numbering: a silent format takes no number, while an unknown format or
    // one without a class gets a null place, so that the numbers in later records still fit.
    if (formatIndex == 0 || IsSilentFormat(tag) || classTag == 0) {
        if (IsSilentFormat(tag)) {
            stream->SetPos(end);
            return kConstructSkipped;
        }
        Objects(levels.back())->AddObject(nullptr);
        stream->SetPos(end);
        return formatIndex != 0 ? kConstructSkipped : kConstructUnknownFormat;
    }

    // 3. The message and the record's values.
    TMessage message(classTag, nullptr, 0);
    // The parent goes in first, so a record value of the same tag does not replace it.
    TValue parentValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(parent));
    message.SetElement(kElemTemplateParent, &parentValue, true);
    TRecordState state;
    RItem included;
    {
        TLimitGuard limit(stream, end);
        const TFormatView format(formats, formatIndex);
        const uint32_t mask = ReadMask(*stream, format);
        int32_t first = 0;
        if (classTag == kTemplateIncludeClass) {
            // 4. The template to include: a 'Tmpl' resource of the context, or a resource of
            // the dictionary.
            const TResSpec& context = levels.back().context;
            // Bit 0 of the mask chooses between a 16-bit id and a 32-bit dictionary key. The two
            // descriptors for them are handled here, so ReadDescriptors goes on from the third.
            if (mask & 1u) {
                const int16_t id = static_cast<int16_t>(ReadU16(*stream));
                if (context.file)
                    included = RItem(kResTypeTemplate, id, context.file);
                else
                    included = RItem(kResTypeTemplate, id, context.domain);
            } else {
                included = TResourceDict::Get(ReadU32(*stream));
            }
            first = 2;
        }
        // 5.
        ReadDescriptors(*stream, format, mask, first, &message, &state);
    }
    // Bytes the descriptors did not use are skipped, so a record may be longer than its format.
    stream->SetPos(end);

    // 6. An included template continues the same message from its first record.
    if (!included.IsEmpty()) {
        PushIncluded(included);
        stream = levels.back().stream;
        int32_t innerIndex = 0;
        uint32_t innerClass = 0;
        // Looks for the first record that makes an object. Its values fill what the including
        // record left open, under its own class; the new level stays current, so later calls read
        // the rest of the included template.
        for (;;) {
            tag = ReadRecordHeader(*stream, &end);
            if (tag == 0) ThrowError(kStatusStreamPastEnd); // an empty template makes nothing
            innerIndex = formats->FindFormat(tag);
            formats->ComputeParameterDataHdl(innerIndex, nullptr, &innerClass);
            if (innerIndex != 0 && innerClass != 0 && !IsSilentFormat(tag)) break;
            if (!IsSilentFormat(tag)) Objects(levels.back())->AddObject(nullptr);
            stream->SetPos(end);
        }
        message.SetMessageTag(innerClass);
        {
            TLimitGuard limit(stream, end);
            const TFormatView inner(formats, innerIndex);
            const uint32_t mask = ReadMask(*stream, inner);
            ReadDescriptors(*stream, inner, mask, 0, &message, &state);
        }
    }

    // 7.
    TValue messageValue(kTypeMessagePtr, reinterpret_cast<uintptr_t>(&message));
    message.SetElement(kElemConstructMessage, &messageValue, true);
    TValue streamValue(kTypeStreamPtr, reinterpret_cast<uintptr_t>(stream));
    message.SetElement(kElemTemplateStream, &streamValue, true);
    TValue constructorValue(kTypeConstructorPtr,
                            reinterpret_cast<uintptr_t>(static_cast<IConstructor*>(this)));
    message.SetElement(kElemConstructor, &constructorValue, true);
    // The caller's parameters are set last and so override what the record gave.
    if (parameters && parameters->RecordType() != 0) {
        const TRecord* record = static_cast<const TRecord*>(parameters);
        const int32_t count = record->ElementCount();
        for (int32_t i = 1; i <= count; ++i) {
            uint32_t key = 0;
            TempRef<TValue> element(record->NthElement(i, &key));
            if (element && key != 0) message.SetElement(key, element.Get(), true);
        }
    }

    // 8.
    CObject* object = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
    TempRef<CObject> holder(object);
    Objects(levels.back())->AddObject(object);

    // 9.
    stream->SetPos(end);
    if (!object) return kConstructNull;
    // Each reference goes to the level in which its number counts. One read from an include record
    // waits in the outer level, although the object was made in the inner one.
    for (TPending& p : state.pending) {
        p.target = object;
        levels[p.level].pending.push_back(p);
    }
    if (sHelpTextRegistrar) {
        if (state.helpText)
            sHelpTextRegistrar(object, state.helpText, 0, levels.back().context.domain);
        else if (state.hasHelpRef)
            sHelpTextRegistrar(object, nullptr, state.helpRef, levels.back().context.domain);
    }
    // 10.
    if (made) *made = holder.Forget();
    return kConstructMade;
}

void XConstructor::Finish() {
    TLevel& level = levels.back();
    std::vector<TPending> pending;
    // Taken out first, so that a second call finds nothing: ConstructFromStream calls Finish once
    // more after ConstructNext has done so at the end.
    pending.swap(level.pending);
    for (const TPending& p : pending) {
        CObject* object = nullptr;
        // A number that still has no object is passed over and no property is set. The target is
        // borrowed, so it must still be alive at this point.
        if (!p.target || !Objects(level)->GetObject(p.number, &object) || !object) continue;
        TValue value;
        value.Set(object, p.type);
        p.target->SetProperty(p.tag, &value, nullptr);
    }
}

// ---- the service ----

class XConstructorService final : public XBase<TInterfaceList<IConstructorService>> {
public:
    ~XConstructorService() override {
        if (formats) formats->Release();
    }
    CObject* ConstructFromResource(uint32_t resourceKey, CObject* parent,
                                   TValue* parameters) override {
        RItem item = TResourceDict::Get(resourceKey);
        if (item.IsEmpty()) ThrowError(kStatusTemplateNotFound);
        TResSpec context{};
        item.GetResourceAccess(&context);
        TempRef<TStream> stream(new TItemStream(&item));
        return ConstructFromStream(stream.Get(), &context, parent, parameters);
    }
    CObject* ConstructFromStream(TStream* stream, const TResSpec* context, CObject* parent,
                                 TValue* parameters) override;
    IVLUnknown* AcquireConstructor(TStream* stream, CTemplateFormatList* formatList,
                                   const TGUID& iid) override {
        TempRef<XConstructor> constructor(new XConstructor(formatList ? formatList : Formats()));
        constructor->SetStream(stream);
        return constructor->AcquireInterface(iid);
    }
    CTemplateFormatList* AcquireFormatList() override {
        CTemplateFormatList* list = Formats();
        list->AddRef();
        return list;
    }

private:
    CTemplateFormatList* Formats() {
        if (!formats) {
            auto* list = new CTemplateFormatList();
            try {
                TResourceIterator resources(kResTypeTemplateFormats, false);
                list->AddFormats(&resources);
            } catch (...) {
                list->Release();
                throw;
            }
            // Stored after loading has succeeded, so a throw leaves null and the next call tries
            // again. The pointer returned is borrowed; AcquireFormatList adds the reference.
            formats = list;
        }
        return formats;
    }

    CTemplateFormatList* formats = nullptr; // one reference
    // Counts over the whole service, as each change calls ConstructFromResource again from within
    // the catch below.
    int32_t changeDepth = 0;                // template changes under way
};

// Answers the first object made, with a reference for the caller, or null when the stream makes
// none. The reference to a later object is released at the end of its round, so it lives on
// through whatever else holds it.
CObject* XConstructorService::ConstructFromStream(TStream* stream, const TResSpec* context,
                                                  CObject* parent, TValue* parameters) {
    CObject* result = nullptr;
    try {
        TempRef<XConstructor> constructor(new XConstructor(Formats()));
        constructor->SetStream(stream);
        if (context) constructor->SetResourceContext(*context);
        bool firstCall = true;
        for (;;) {
            CObject* made = nullptr;
            const int32_t answer =
                constructor->ConstructNext(parent, firstCall ? parameters : nullptr, &made);
            firstCall = false;
            TempRef<CObject> madeHolder(made);
            if (answer == kConstructEnd) {
                constructor->Finish();
                break;
            }
            if (answer != kConstructMade) continue;
            if (constructor->StopRequested()) {
                // The reference to the constructor is dropped before the message goes out, and
                // Finish is not called, so pending references stay unset; madeHolder keeps the
                // object alive.
                constructor.Clear();
                TMessage stopped(kMsgConstructionStopped, nullptr, 0);
                TValue who(kTypeObjectPtr, reinterpret_cast<uintptr_t>(made));
                stopped.SetElement(kElemStoppedObject, &who, true);
                made->Message(&stopped);
                if (!result) result = madeHolder.Forget();
                break;
            }
            if (!result) {
                // The first object is the parent of the records that follow it, also when the
                // caller gave a parent (that one is the first object's): else a window's views
                // would all hang from the window's owner instead of from the window.
                result = madeHolder.Forget();
                parent = result;
            }
        }
        return result;
    } catch (CException* e) {
        if (result) result->Release();
        if (!e->IsA(kCChangeTmplExceptionClassTag)) throw;
        // Read before the release, which may free the exception.
        const uint32_t templateId = static_cast<CChangeTmplException*>(e)->templateId;
        e->Release();
        // A template that keeps naming others must not go round for ever.
        if (changeDepth >= kMaxTemplateLevels) ThrowError(kStatusTemplateTooDeep);
        // Both ways out count down again, so that the depth measures nested changes, not changes
        // in total.
        ++changeDepth;
        try {
            CObject* answer = ConstructFromResource(templateId, parent, parameters);
            --changeDepth;
            return answer;
        } catch (...) {
            --changeDepth;
            throw;
        }
    }
}

} // namespace Sorvex

TSorvexClassFactoryCreater<Sorvex::XConstructorService>
    sConstructorServiceCreater(kConstructorServiceId);
