// What the editions list asks of the text that owns it: a selection value of the text over a
// range, for the token at which the section list makes a copied section's edition. The
// word-processing text implements it.
#pragma once

#include "text/engine/text_contents.h"

class TValue;

class ITextEditionOwner {
public:
    // The text's selection value over new copies of the range's pointers (the value owns them).
    virtual void EditionSelectionValue(const TTextRange& range, TValue* out) = 0;
    // Whether the text is the kept text of an undo record: runs go into it and come back from
    // it whole, published ones too.
    virtual bool KeepsUndoneText() const = 0;

protected:
    ~ITextEditionOwner() = default;
};
