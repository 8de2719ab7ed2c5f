// The range iterators of a word text access, one class per range kind. They exist so that the
// runs record where ranges of their kind lie; handing out the ranges themselves (footnotes,
// references, names, index entries, formulas, floating objects) comes with the range objects.
#pragma once

#include "core/kernel/interface_impl.h"
#include "text/text_access/text_access.h"

#include <cstdint>

class XMivoWordTextAccessInterface;

class XMivoWordRangeIterator
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    // The text access is not counted: it outlives its iterators.
    XMivoWordRangeIterator(XMivoWordTextAccessInterface* access, int32_t kind)
        : access(access), kind(kind) {}

    void Reset() override {}
    ISorvexTextRange* AcquireNext() override { return nullptr; }
    bool More() override { return false; }

    int32_t Kind() const { return kind; }
    XMivoWordTextAccessInterface* Access() const { return access; }

protected:
    XMivoWordTextAccessInterface* access = nullptr;
    int32_t kind = 0;
};

#define VL_WORD_RANGE_ITERATOR(Name)                                                               \
    class Name final : public XMivoWordRangeIterator {                                             \
    public:                                                                                        \
        using XMivoWordRangeIterator::XMivoWordRangeIterator;                                      \
    };

VL_WORD_RANGE_ITERATOR(XMivoWordFootnoteRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordURLRefRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordXRefRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordNameRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordIndexRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordFormulaRangeIterator)
VL_WORD_RANGE_ITERATOR(XMivoWordFloaterRangeIterator)

#undef VL_WORD_RANGE_ITERATOR
