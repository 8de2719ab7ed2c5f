// A copy of a whole word text within its own document, for a container that must show a text of
// its own rather than share one (a page's copy of a master-page header whose fields give each
// page its own result).
#pragma once

#include "core/persistence/cluster_item.h"

class CMivoDocument;
class CWordContents;

// A new text of the source's class in the source's document, its empty body filled by a piece
// clone of the source's whole body: the characters with their styles, the formulas, markers and
// links come over. The clone runs as an operation of its own, so it must not be called inside
// another clone operation of the document. The answer holds the new text's cluster. Throws
// kStatusMissing for a text outside a document or a class the document cannot make.
RClusterItem CopyWholeWordText(CWordContents* source);

// The same copy made in `into` (the source's document or another) as a piece of a clone
// operation of `into` already under way (a drawing's objects copied to the clipboard): the new
// text's cluster, with the same failures.
RClusterItem CopyWordTextInClone(CWordContents* source, CMivoDocument* into);
