/*
 * Turns a sequence of write calls into property list text, gathers it in a buffer and hands it to
 * a stream. WriteTo passes the formatter to the container's Serialize, and the values call back
 * with one operation each; WriteObject does the same for a single value. Operations end in Done,
 * which decides whether the text goes out now or waits. A container has to be set before WriteTo,
 * and the stream of the last WriteTo is kept for single operations that follow it.
 */
#include "core/collections/xml_collection_formatter.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/collections/plist_text.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"

#include <cstdio>

namespace Sorvex {

namespace {

// The XML declaration, the document type declaration and the start of the "plist" element.
const std::string kHeadLines = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                           "<!DOCTYPE plist PUBLIC \"") +
                               kPlistPublicId + "\" \"" + kPlistSystemId +
                               "\">\r\n"
                               "<plist version=\"1.0\">\r\n";
constexpr char kTailLine[] = "</plist>\r\n";
// Text is handed to the stream once this much has gathered.
constexpr size_t kPendingLimit = 0x8000;

TSorvexClassFactoryCreater<XXMLCollectionFormatter>
    sFormatterCreater(CLSID_XXMLCollectionFormatter);

} // namespace

XXMLCollectionFormatter::~XXMLCollectionFormatter() {
    if (names) names->Release();
    if (stream) stream->Release();
    if (container) container->Release();
}

bool XXMLCollectionFormatter::SetContainer(IVLUnknown* object) {
    TempRef<ICollectionContainer> held(object, IID_ICollectionContainer);
    // The name atoms were obtained from the previous container, so they are dropped here and Names
    // asks the new one when a name is next written.
    if (names) {
        names->Release();
        names = nullptr;
    }
    if (container) container->Release();
    container = held.Forget();
    return container->UpdatePersistent();
}

int32_t XXMLCollectionFormatter::FormatKind() {
    return kCollectionFormatXMLPropertyList;
}

bool XXMLCollectionFormatter::IsModified() {
    if (!container) ThrowError(kStatusMissing);
    return container->IsModified();
}

void XXMLCollectionFormatter::WriteTo(TStream* target) {
    if (!target || !container) ThrowError(kStatusMissing);
    // The new reference is taken before the old one is released, so that passing the same stream
    // twice cannot destroy it in between.
    target->AddRef();
    if (stream) stream->Release();
    stream = target;
    TempRef<ICollectionSerialize> serialize(container, IID_ICollectionSerialize);
    pending.clear();
    // While this count is above zero Done holds back small pieces, so the head lines and short
    // values leave together.
    ++nesting;
    try {
        pending += kHeadLines;
        serialize->Serialize(this);
        Put(kTailLine);
    } catch (...) {
        --nesting;
        // Text still waiting is dropped, so it cannot turn up in a later write. Pieces that had
        // already reached the limit are in the stream by then.
        pending.clear();
        throw;
    }
    --nesting;
    Flush();
    // Comes after the last flush, so a failed write leaves the container marked as modified.
    container->ClearModified();
}

void XXMLCollectionFormatter::WriteObject(IVLUnknown* object) {
    TempRef<ICollectionSerialize> serialize(object, IID_ICollectionSerialize);
    ++nesting;
    try {
        serialize->Serialize(this);
    } catch (...) {
        --nesting;
        throw;
    }
    --nesting;
    Done();
}

void XXMLCollectionFormatter::WriteNull() {
    Put("<null/>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteBoolean(bool value) {
    Put(value ? "<true/>\r\n" : "<false/>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteInteger(int32_t value) {
    // The longest line, for -2147483648, takes 32 characters and the closing zero.
    char line[48];
    std::snprintf(line, sizeof line, "<integer>%i</integer>\r\n", static_cast<int>(value));
    Put(line);
    Done();
}

void XXMLCollectionFormatter::WriteNumber(float value) {
    Put("<real>");
    // Six significant digits are written: 0.1f appears as 0.1, and 16777216 as 1.67772E+07.
    pending += FormatPlistReal(static_cast<double>(value));
    Put("</real>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteDate(double time, double zone) {
    Put("<date>");
    pending += FormatPlistDate(time, zone != kCollectionNoZone);
    Put("</date>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteName(uint32_t atom) {
    Put("<name>");
    AppendName(atom);
    Put("</name>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteText(const CStr* text) {
    Put("<string>");
    // Null text gives an empty element, just as empty text does. The detour over UTF-16 is needed
    // because the escaping looks at single UTF-16 units.
    if (text) {
        const std::u16string units = text->ToUTF16();
        AppendPlistText(&pending, units.data(), units.size());
    }
    Put("</string>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteData(const void* bytes, uint32_t length) {
    Put("<data>\r\n");
    if (bytes) AppendBase64Lines(&pending, static_cast<const uint8_t*>(bytes), length);
    Put("</data>\r\n");
    Done();
}

void XXMLCollectionFormatter::BeginArray() {
    Put("<array>\r\n");
    Done();
}

void XXMLCollectionFormatter::EndArray() {
    Put("</array>\r\n");
    Done();
}

void XXMLCollectionFormatter::BeginDictionary() {
    Put("<dict>\r\n");
    Done();
}

void XXMLCollectionFormatter::EndDictionary() {
    Put("</dict>\r\n");
    Done();
}

void XXMLCollectionFormatter::WriteKey(uint32_t atom) {
    Put("<key>");
    AppendName(atom);
    // No line end follows, so the value's element continues on the line of its key.
    Put("</key>");
    Done();
}

void XXMLCollectionFormatter::Put(const char* text) {
    pending += text;
}

void XXMLCollectionFormatter::Done() {
    // Inside a write, 100 waiting bytes stay and 0x8000 or more go out. With no write in progress
    // even a short "<null/>" goes out at once.
    if (nesting == 0 || pending.size() >= kPendingLimit) Flush();
}

void XXMLCollectionFormatter::Flush() {
    // Leaving early spares the stream an empty write, and a missing stream matters only once there
    // is text for it.
    if (pending.empty()) return;
    if (!stream) ThrowError(kStatusMissing);
    stream->Write(static_cast<int32_t>(pending.size()), pending.data());
    pending.clear();
}

void XXMLCollectionFormatter::AppendName(uint32_t atom) {
    Names()->GetName(&nameBuffer, atom);
    AppendPlistName(&pending, nameBuffer);
}

// Fetched at the first name and kept until the container changes or the formatter goes away, which
// is where the reference is released.
INameAtoms* XXMLCollectionFormatter::Names() {
    if (!names) {
        if (!container) ThrowError(kStatusMissing);
        names = static_cast<INameAtoms*>(container->AcquireNameAtoms(IID_INameAtoms));
        if (!names) ThrowMissingInterface(IID_INameAtoms);
    }
    return names;
}

} // namespace Sorvex
