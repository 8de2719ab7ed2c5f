// The new document an import makes when the component it reads becomes a document of its own
// (a picture, a sound opened from its file): empty, with no first component of its own and not
// shown while it is empty.
#pragma once

class TToken;

// Asks the application for such a document and sets `out` to its token. False when there is no
// application or its answer names no document; a refusal of the application is thrown.
bool MakeImportDocument(TToken* out);
