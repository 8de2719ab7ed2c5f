// The pages of a new document that an import of a text made: a page sequence in the document
// with the file's page size (the document's own size kept when the file's lies within 1 % of
// it), facing pages as the file has them, and the first page's frame, in a text chain that grows
// by pages, holding the imported text.
#pragma once

#include "core/kernel/token.h"

#include <cstdint>

// Whether the file's page differs by more than 1 % from the document's in either direction
// (sizes in 16.16 points).
bool ImportPageSizeDiffers(int32_t width, int32_t height, int32_t fileWidth, int32_t fileHeight);

class CObject;

// Makes the pages in the document and places the text in the first page; answers the pages'
// token; a file size of 0 keeps the document's. Pages or a first page that cannot be made throw
// `missingStatus`.
TToken BuildImportPages(TToken* document, TToken* text, int32_t fileWidth, int32_t fileHeight,
                        bool facing, int32_t missingStatus);

// Opens the layout window of the pages (the open message, sender `sender`); a window that
// cannot open leaves the document to be shown by its opener.
void OpenImportPages(TToken* pages, CObject* sender);
