// XHTMLTranslator: a place in flowing HTML where the exporter of a component (one anchored in
// text) writes that component itself. The element finds the component through its container's
// address, asks it for its token, finds the web exporter of that token and sends it the
// translate message with the page's stream; it also asks that exporter whether it can write the
// component inline and how it aligns. A container that is gone, a component without a token
// and a token without an exporter are no error: the element then writes nothing.
#pragma once

#include "extensions/ZHQ/elements/html_contents.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"

#include <cstdint>

class CObject;
class TFileSpec;
class TMessage;
class TStream;
class TValue;

// Starts the translate message that asks a component's exporter to write it into a page's
// stream: the inline mode, the stream, the component's token and its container's address.
void AddInlineTranslateStart(TMessage* translate, TStream* stream, TValue* token,
                             const TAddress& address);
// Sends the message to the web exporter of that id through the program's translator list; a
// negative status, or no list, is thrown.
void SendToWebExporter(int32_t exporter, TMessage* message);
// The stream of an exporter's translate message into a page (one reference); 0x8003B018 when
// the message has none.
TStream* AcquireMessageStream(TMessage* message);
// The file of a translate message that writes a whole page; 0x8003B018 when it has none.
TFileSpec MessageFile(TMessage* message);
// The object the token names when it is of the class (a selection stands for its one
// selected piece); null otherwise.
CObject* ExportedThingOfClass(const TValue* token, uint32_t classTag);
// An exporter's alignment answer: an enumeration (as the exporters answer) or a number; 0
// for none.
int32_t AlignmentCode(const TValue* answer);
// The transformation element of an exporter's message (its stored form); false without one.
bool TransformationElement(const TMessage* message, TSMatrix* out);

class XHTMLTranslator final : public XHTMLContents {
public:
    // A null address or transformation: none, the identity.
    XHTMLTranslator(const TAddress* address, const TSMatrix* transformation);

    // Has the exporter write the component into the stream; a negative status is thrown.
    void Write(TStream* stream) override;
    bool CanWriteInline();
    // The token of the component in the container at the address; false when there is none.
    static bool ComponentToken(const TAddress& address, TValue* token);
    int32_t HorizontalAlignment();
    int32_t VerticalAlignment();

private:
    // The component's token into `token` and its exporter's id; 0 when there is none.
    int32_t FindExporter(TValue* token);
    // Sends the message to the exporter; a negative status is thrown.
    void Send(int32_t exporter, TMessage* message);
    void AddTransformation(TMessage* message) const;
    // The alignment query's answer element, 0 when missing.
    int32_t Alignment(uint32_t answerElement);

    TAddress address;
    TSMatrix transformation;
};
