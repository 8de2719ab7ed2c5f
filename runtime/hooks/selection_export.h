// Exporting what a selection names into a file: the translators of the transfer area do it,
// and install the call here at start-up, so that selections below that area can offer it.
#pragma once

#include <cstdint>

// The data message Save, which File > Export… sends to the current selection: an actor or a
// selection exports what it names into a file (a document save that it leads to closes the
// document's hidden windows first).
constexpr uint32_t kMsgExportSelection = 0x0007D1C4;

class CObject;
class TMessage;
class TToken;

// Exports what the token names through the message (its target file and translator, asked
// for when absent); `parent` is the asking selection. Failures are thrown.
using TExportSelection = void (*)(const TToken* source, CObject* parent, TMessage* message);

// Whether the export of what the token names through the message would find a format, so that
// File > Export… is offered only where it can write something. It answers, never throws.
using TExportAvailable = bool (*)(const TToken* source, TMessage* message);

// The installed export, or null while the transfer area is not there.
TExportSelection SelectionExport();
void SetSelectionExport(TExportSelection exporter);
// The installed test of the formats, or null while the transfer area is not there.
TExportAvailable SelectionExportAvailable();
void SetSelectionExportAvailable(TExportAvailable available);

// What an actor or a selection does with the message for what the token names: asked (a
// query), it answers 0 where a format takes it and kStatusNotAvailable where none does or the
// transfer area is not there, and never throws; else it exports through the installed export,
// throwing kStatusMissing without one. `parent` is the asking object.
int32_t AnswerOrExportSelection(const TToken* source, CObject* parent, TMessage* message);
