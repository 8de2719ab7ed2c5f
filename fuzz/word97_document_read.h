// A Word 97 document as the import reads it, pulled whole through its text accesses: the main
// text with its note, formula and floating-object ranges and every note's text, each object's
// picture, each text box's story and each header story. Shared by the fuzz targets of the Word
// 97 reader and of the Word 6/95 import, whose documents are read in the Word 97 layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/wordio97/word97_fields.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_text_access.h"
#include "word/word_text_access.h"

namespace word97_document_read {

using namespace Word97;

// Every range the iterator has for the block, each asked what it offers.
inline void Ranges(ISorvexTextRangeIterator* iterator) {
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

inline void Pull(ISorvexTextAccess* access, ISorvexTextRangeIterator* notes) {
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

inline void Drain(TStream* stream) {
    if (!stream) return;
    uint8_t buffer[4096];
    int32_t at = 0, got = 0;
    while (at < kMostInflated && (got = stream->BSRead(sizeof buffer, at, buffer)) > 0)
        at += got;
    stream->Release();
}

// Field lists for every conversion rule: the module's resources are not loaded here.
inline std::shared_ptr<const TWord97FieldLists> FieldLists() {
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

// `again`: the main text is pulled a second time after starting it again.
inline void Read(TWord97Streams streams, bool again = false) {
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(std::move(streams));
    reader->SetFieldLists(FieldLists());
    XWord97TextAccess* main = new XWord97MainTextAccess(reader);
    ISorvexTextRangeIterator* notes =
        main->AcquireRangeIterator(kTextnotesRangeKind, IID_ISorvexTextRangeIterator);
    try {
        Pull(main, notes);
        if (again) {
            main->Reset();
            Pull(main, notes);
        }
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

} // namespace word97_document_read
