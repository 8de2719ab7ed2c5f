// A Word 97 document as the import reads it, pulled whole through its text accesses: the main
// text with its note ranges and every note's text, and each header story. The first byte
// chooses the form of the rest: 0 a compound file; otherwise a 32-bit length, that many bytes of
// "WordDocument", and the table stream; 2 a drawing group, whose pictures are opened from the
// same bytes; 3 a compressed picture inflated at most to 1 MB; 4 two 32-bit lengths, the
// "WordDocument" and table streams of those lengths and the "Data" stream, whose first bytes are
// also read as an inline picture. The formula and floating-object ranges are pulled too, each
// object's picture is read and each text box's story pulled. Refusals throw the module's codes;
// nothing may crash, hang or grow without bound. Fields are converted with lists of every rule.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/lz_stream.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_text_access.h"
#include "word/word_text_access.h"
#include "core/kernel/ptr_stream.h"
#include "host/compound_files/compound_file.h"

namespace {

using namespace Word97;

// Every range the iterator has for the block, each asked what it offers.
void Ranges(ISorvexTextRangeIterator* iterator) {
    if (!iterator) return;
    while (ISorvexTextRange* range = iterator->AcquireNext()) {
        TempRef<ISorvexTextRange> hold(range);
        range->RunEndOffset();
        TempRef<IVLTextFormulaAccess> formula(
            static_cast<IVLTextFormulaAccess*>(range->AcquireInterface(IID_IVLTextFormulaAccess)));
        if (formula) {
            CStr text;
            formula->GetFormulaText(&text);
        }
        TempRef<IVLTextAccessFloatingObjectAccess> object(
            static_cast<IVLTextAccessFloatingObjectAccess*>(
                range->AcquireInterface(IID_IVLTextAccessFloatingObjectAccess)));
        if (object) {
            TValue answer;
            object->GetProperty(kPropRangeObject, &answer, nullptr, false);
            object->GetProperty(kPropRangeSize, &answer, nullptr, false);
        }
    }
}

void Pull(ISorvexTextAccess* access, ISorvexTextRangeIterator* notes) {
    char16_t buffer[256];
    TempRef<ISorvexTextRangeIterator> formulas(
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator));
    TempRef<ISorvexTextRangeIterator> floaters(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    while (access->NextRun()) {
        while (access->GetCharacters(buffer, 256) > 0) {
        }
        if (!access->RunHasRanges()) continue;
        Ranges(formulas.Get());
        Ranges(floaters.Get());
        if (!notes) continue;
        // Held so that a damaged note's refusal, thrown from inside, lets them go.
        TempRef<ISorvexTextRange> range(notes->AcquireNext());
        if (!range) continue;
        TempRef<ISorvexTextnoteAccess> note(static_cast<ISorvexTextnoteAccess*>(
            range->AcquireInterface(IID_ISorvexTextnoteAccess)));
        if (note) {
            TempRef<ISorvexTextAccess> text(note->AcquireNoteTextAccess(IID_ISorvexTextAccess));
            Pull(text.Get(), nullptr);
        }
    }
}

constexpr int32_t kMostInflated = 1 << 20;

void Drain(TStream* stream) {
    if (!stream) return;
    uint8_t buffer[4096];
    int32_t at = 0, got = 0;
    while (at < kMostInflated && (got = stream->BSRead(sizeof buffer, at, buffer)) > 0)
        at += got;
    stream->Release();
}

void Drawings(const uint8_t* data, size_t size) {
    TWordDrawingGroup group;
    group.ReadDrawingGroup(data, size);
    for (const TWordDrawing& d : group.Drawings())
        for (const TWordShape& s : d.shapes) {
            group.IsTextBox(s.id);
            group.FindShapeType(s.id);
            uint32_t offset = 0, length = 0;
            uint8_t type = 0;
            if (group.GetBlipInfo(s.id, &offset, &length, &type))
                Drain(TWordDrawingGroup::OpenBlipStream(data, size, offset, length, type));
        }
}

// Field lists for every conversion rule: the module's resources are not loaded here.
std::shared_ptr<const TWord97FieldLists> FieldLists() {
    static const std::shared_ptr<const TWord97FieldLists> lists = [] {
        auto l = std::make_shared<TWord97FieldLists>();
        l->templates = {{kFieldIf, u"IF(^1^2^3,^4,^5)"},    {kFieldDate, u"NOW()"},
                        {kFieldPage, u"VLPAGE()"},          {kFieldFormula, u"^1"},
                        {kFieldSymbol, u"CHAR(^1,^2)"},     {kFieldMergeField, u"VLFIELD(\"^1\")"},
                        {kFieldCompare, u"IF(^1^2^3,1,0)"}, {kFieldFileName, u"VLDOCNAME()"}};
        l->dateLetters = u"DMYHmS";
        l->exactLetters = 0x02;
        for (const char16_t* word : {u"MERGEFORMAT", u"Upper", u"Lower", u"FirstCap", u"Caps",
                                     u"Arabic", u"alphabetic", u"ALPHABETIC"})
            l->keywords.emplace_back(word, word[0] == u'a' || word[0] == u'A');
        l->listSeparator = u';';
        l->textQuote = u'\'';
        return l;
    }();
    return lists;
}

void Read(TWord97Streams streams) {
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(std::move(streams));
    reader->SetFieldLists(FieldLists());
    XWord97TextAccess* main = new XWord97MainTextAccess(reader);
    ISorvexTextRangeIterator* notes =
        main->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    try {
        Pull(main, notes);
        for (bool headers : {false, true})
            for (const TWordAnchor& a : reader->Anchors(headers)) {
                Drain(reader->OpenPicture(a.shapeId));
                TWord97Picture framed;
                ReadShapePicture(*reader, headers ? kStoryHeaders : kStoryMain, a.shapeId, &framed);
            }
        if (reader->HasData()) {
            TWord97Picture picture;
            ReadInlinePicture(*reader, 0, &picture);
            if (picture.stream) {
                picture.stream->AddRef();
                Drain(picture.stream);
            }
        }
        // Each text box's own story.
        for (bool headers : {false, true}) {
            const std::vector<int32_t>& cps = reader->TextBoxCps(headers);
            for (size_t i = 1; i < cps.size(); ++i) {
                if (cps[i - 1] < 0 || cps[i] <= cps[i - 1]) continue;
                TempRef<XWord97TextAccess> box(new XWord97TextBoxTextAccess(
                    reader, headers ? kStoryHeaderTextBoxes : kStoryTextBoxes, cps[i - 1],
                    cps[i] - cps[i - 1]));
                Pull(box.Get(), nullptr);
            }
        }
        for (int32_t i = 0; i < reader->HeaderStoryCount(); ++i) {
            auto* header = new XWord97HeaderTextAccess(reader, i);
            try {
                Pull(header, nullptr);
            } catch (...) {
                header->Release();
                throw;
            }
            header->Release();
        }
    } catch (...) {
        notes->Release();
        main->Release();
        reader->Release();
        throw;
    }
    notes->Release();
    main->Release();
    reader->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    try {
        if (data[0] == 0) {
            std::shared_ptr<HostCompound::TStorage> root;
            if (HostCompound::OpenBytes(data + 1, size - 1, &root) != HostCompound::TResult::kOk)
                return 0;
            Read(ReadWord97Streams(*root));
        } else if (data[0] == 2) {
            Drawings(data + 1, size - 1);
        } else if (data[0] == 3) {
            auto* source = new TPtrStream(data + 1, int32_t(size - 1));
            Drain(new TLZStream(source, 0, kMostInflated));
            source->Release();
        } else if (data[0] == 4) {
            if (size < 9) return 0;
            const size_t rest = size - 9;
            const size_t wordSize = std::min<size_t>(Get32(data + 1), rest);
            const size_t tableSize = std::min<size_t>(Get32(data + 5), rest - wordSize);
            const uint8_t* at = data + 9;
            TWord97Streams streams;
            streams.word.assign(at, at + wordSize);
            streams.table0.assign(at + wordSize, at + wordSize + tableSize);
            streams.data.assign(at + wordSize + tableSize, data + size);
            streams.hasTable0 = streams.hasData = true;
            Read(std::move(streams));
        } else {
            if (size < 5) return 0;
            uint32_t wordSize;
            wordSize = Get32(data + 1);
            const size_t rest = size - 5;
            if (wordSize > rest) wordSize = uint32_t(rest);
            TWord97Streams streams;
            streams.word.assign(data + 5, data + 5 + wordSize);
            streams.table0.assign(data + 5 + wordSize, data + size);
            streams.table1 = streams.table0;
            streams.hasTable0 = streams.hasTable1 = true;
            Read(std::move(streams));
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
