// The main program's static registrations as one table of data: every class and structure
// descriptor, value-type manager, converter, default value, property filter, file type, list
// filter, style class, global message handler, class-factory creator and start-up action that
// the program registers, with the identifiers, bases, versions, types and values they carry,
// and the other static objects it builds. Identifiers are written into documents, so this is
// the one place that says which identifier belongs to what; the registrations themselves stay
// with their classes, and the tests hold the running program against this table.
//
// Where a registration's function belongs to an area that is not part of the kernel, the entry
// names the subsystem that provides it (1 for the object model itself).
#pragma once

#include <cstdint>
#include <span>

// A class (or structure) descriptor: `TClass` or `TStruct`.
struct TRegDescriptor {
    const char* name; // null for a structure that has no name of its own
    uint32_t id;
    uint32_t baseId; // 0 for none
    int16_t version;
    bool isStruct;
};

// A type manager (`TTypeRegistrator`).
struct TRegTypeManager {
    uint32_t typeId;
    const char* manager; // the manager function's name where the kernel names it, else null
    uint8_t subsystem;
};

// A converter between value types (`TConverterRegistrator`).
struct TRegConverter {
    uint32_t from;
    uint32_t to;
    uint8_t subsystem;
};

enum class TRegDefaultGroup : uint8_t { kDocument, kGlobal, kUI, kSession, kPrint };

// How a default's value is given: inline in 32 bits, or as constant data the default points at.
enum class TRegValueForm : uint8_t { kInline, kDouble, kColor, kPoint };

// A default value (`TDefaultValue`).
struct TRegDefault {
    TRegDefaultGroup group;
    uint32_t property;
    uint32_t type;
    TRegValueForm form;
    uint32_t value;   // kInline
    double number;    // kDouble
    uint16_t rgb[3];  // kColor: 16-bit red, green, blue
    int32_t point[2]; // kPoint: 16.16 x and y
};

enum class TRegFilterGroup : uint8_t { kPropPref, kDocumentPref, kAreaPrint };

// A property-dictionary filter (`TPropDictFilterReg`).
struct TRegPropFilter {
    const char* filter; // the filter function's name where it has one, else null
    uint8_t subsystem;
    uint32_t property;
    uint32_t parameter;
    TRegFilterGroup group;
};

// A file type (`TFileType`).
struct TRegFileType {
    const char* global; // null for an unnamed one
    uint32_t typeCode;
    const char* extension;
};

// A list filter (`TRegisterListFilter`).
struct TRegListFilter {
    uint32_t id;
    uint8_t subsystem;
};

// A style class (`TStyleClass`); both lists end with 0.
struct TRegStyleClass {
    uint32_t styleClass;
    uint32_t classId;
    const uint32_t* properties;
    const uint32_t* pairs; // property/value pairs, or null
};

// A global message handler (`TMsgReg`).
struct TRegMessageHandler {
    uint32_t message;
    uint8_t subsystem;
};

// A document service manager (`CDocuServiceMgr`).
struct TRegDocuServiceManager {
    uint32_t id;
};

// A static targeteer (`CTargeteer`) and the flag it is built with.
struct TRegTargeteer {
    const char* global;
    bool flag;
};

// An interface identifier bound at start-up to its constant GUID.
struct TRegInterfaceId {
    const char* interfaceName; // null where the program gives it no name
    const char* guid;
};

// The identifier the table gives to two classes, the class that keeps it (the one the table
// lists first) and the class that must not be registered under it.
struct TRegIdClash {
    uint32_t id;
    const char* owner;
    const char* other;
};

std::span<const TRegDescriptor> RegisteredDescriptors();
std::span<const TRegTypeManager> RegisteredTypeManagers();
std::span<const TRegConverter> RegisteredConverters();
std::span<const TRegDefault> RegisteredDefaults();
std::span<const TRegPropFilter> RegisteredPropFilters();
std::span<const TRegFileType> RegisteredFileTypes();
std::span<const TRegListFilter> RegisteredListFilters();
std::span<const TRegStyleClass> RegisteredStyleClasses();
std::span<const TRegMessageHandler> RegisteredMessageHandlers();
// The subsystems whose text-to-value functions are registered, in order.
std::span<const uint8_t> RegisteredText2ValueOwners();
// The subsystems of the print-loop factory and of the non-object token handler.
uint8_t RegisteredPrintLoopOwner();
uint8_t RegisteredNonObjTokenOwner();
// The classes whose factories the class-factory creators register.
std::span<const char* const> RegisteredFactoryClasses();
std::span<const char* const> RegisteredStartupActions();

// The other static objects of the program, each kind in its construction order.
std::span<const char* const> StaticDefaultGroups();
std::span<const char* const> StaticFilterGroups();
std::span<const TRegTargeteer> StaticTargeteers();
std::span<const char* const> StaticInformers();
std::span<const char* const> StaticExceptions();
std::span<const char* const> StaticInks();
std::span<const char* const> StaticStyles();
std::span<const TRegDocuServiceManager> StaticDocuServiceManagers();
std::span<const char* const> StaticHolders();
std::span<const TRegInterfaceId> StaticInterfaceIds();

// Descriptor ids that break the rule family × 2048 + 0x42 (classes) or + 0x40 (structures).
std::span<const uint32_t> IrregularDescriptorIds();
std::span<const TRegIdClash> RegisteredIdClashes();

// The descriptor of the id nearest the table's start, or null.
const TRegDescriptor* FindRegisteredDescriptor(uint32_t id);
const char* DefaultGroupName(TRegDefaultGroup group);
