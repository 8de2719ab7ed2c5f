// Command templates: the 'Tmpl' resources from which the command list makes its commands,
// keyed by command tag. A template is outside data: its reader checks the marker, the offset
// of the constructor record, the packed name length and each descriptor text against the real
// size of the resource, and a template that runs short throws a clear error.
#pragma once

#include "core/strings/access_key_str.h"

#include <cstdint>
#include <vector>

class CCommand;
class CObject;
class CTemplateFormatList;
class TMessage;
struct TResSpec;

// A template whose bytes do not make one: wrong marker, offsets or texts past its end.
constexpr int32_t kStatusBadCommandTemplate = static_cast<int32_t>(0x8006A018);
// The descriptor texts a template may carry (two flag bits each): 0 help, 1 header.
constexpr int kTemplateTextCount = 8;

struct TCommandTemplate {
    // One descriptor text: a stored string, or a reference to string `index` of list `list`.
    struct TText {
        bool present = false;
        bool isReference = false;
        CStr text;
        int16_t list = 0;
        int16_t index = 0;
    };
    uint32_t constructorTag = 0;
    uint16_t textFlags = 0;
    uint32_t commandTag = 0;
    uint32_t group = 0;
    CAccessKeyStr name{nullptr};
    TText texts[kTemplateTextCount];
};

// Reads a template of `size` bytes (in the byte order of the resource file, low byte first);
// throws kStatusBadCommandTemplate (or the string reader's past-end status) when it does not
// fit.
void ReadCommandTemplate(const uint8_t* data, int32_t size, TCommandTemplate* out);

// Makes the command of the template through the constructor registry and gives it the name,
// command tag, group and descriptor texts (references read from their string lists). Null when
// the constructor makes nothing.
CCommand* MakeCommandFromTemplate(const TCommandTemplate& templ);
// The same from the 'Tmpl' resource of the command tag in the resource dictionary; null when
// there is none.
CCommand* MakeCommandFromResource(uint32_t commandTag);
// Gives a made command the template's tag, group, name and descriptor texts.
void ApplyCommandTemplate(CCommand* command, const TCommandTemplate& templ);

// Makes the command of a template through the object-constructor service (0x80041018 when
// there is none): the constructor record at d + 6 is built with `parent` as owner and the
// elements of `creation` (may be null) added to its construction message; further objects the
// record describes are made and let go. Null when the record makes no command. The template's
// head goes into `templ`; a template that runs short or lacks the marker makes nothing (null),
// without an error.
// With `formats` (null: the service's own) the records are read by those formats.
CCommand* ConstructCommandFromTemplate(const uint8_t* data, int32_t size, const TResSpec* context,
                                       CObject* parent, TMessage* creation,
                                       TCommandTemplate* templ,
                                       CTemplateFormatList* formats = nullptr);
// The bytes of the command tag's 'Tmpl' resource (and its resource access); false when there
// is none.
bool TemplateResourceBytes(uint32_t commandTag, std::vector<uint8_t>* out, TResSpec* context);
// The same from the 'Tmpl' resource of the command tag; null when there is none.
CCommand* ConstructCommandFromResource(uint32_t commandTag, CObject* parent, TMessage* creation,
                                       TCommandTemplate* templ);
