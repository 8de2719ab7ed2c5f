// The container library: a self-contained library with a plain C interface that reads and writes
// container files (objects with properties holding typed values, a table of contents and a label
// at the end of the file). Every byte goes through the handler routines that the caller registers
// for a container type; the library never touches a file itself and never throws: failures go to
// the session's error reporter with a number from cm_errors.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Handles. Types and properties are objects that carry a global name.
typedef struct CMSessionRec* CMSession;
typedef struct CMContainerRec* CMContainer;
typedef struct CMObjectRec* CMObject;
typedef CMObject CMType;
typedef CMObject CMProperty;
typedef struct CMValueRec* CMValue;

// A caller's value that the library only hands back (handler references, user values, the error
// context): pointer-sized so that it may hold a pointer.
typedef void* CMRefCon;

typedef uint32_t CMObjID;
typedef uint32_t CMGeneration;
typedef uint32_t CMCount;
typedef uint32_t CMSize;
typedef uint32_t CMErrorNbr;
typedef uint16_t CMContainerUseMode;
typedef uint16_t CMContainerFlags;
typedef int CMBoolean;
typedef unsigned char CMReference[4];

// A routine returned by a metahandler; the caller casts it to the operation's signature below.
typedef void (*CMHandlerAddr)(void);
// Answers the routine for an operation name, or null.
typedef CMHandlerAddr (*CMMetaHandler)(const char* operationName);

// Use mode bits (the useFlags of the open functions).
constexpr CMContainerUseMode kCMOpenForRead = 0x0001;
constexpr CMContainerUseMode kCMOpenForWrite = 0x0002;
constexpr CMContainerUseMode kCMRecycleSpace = 0x0004;
constexpr CMContainerUseMode kCMUpdateByAppend = 0x0008;
constexpr CMContainerUseMode kCMUpdateTarget = 0x0010;
constexpr CMContainerUseMode kCMConverting = 0x0020;
constexpr CMContainerUseMode kCMMergeLayers = 0x0040;
constexpr CMContainerUseMode kCMNoOverwrite = 0x0080;

// Operation names of the session's metahandler.
constexpr const char kCMReportErrorOp[] = "Apple:ReportError";
constexpr const char kCMAllocMemoryOp[] = "Apple:AllocMemory";
constexpr const char kCMFreeMemoryOp[] = "Apple:FreeMemory";

// Operation names of a container type's metahandler.
constexpr const char kCMOpenStreamOp[] = "Apple:OpenStream";
constexpr const char kCMCloseStreamOp[] = "Apple:CloseStream";
constexpr const char kCMFlushStreamOp[] = "Apple:FlushStream";
constexpr const char kCMSetPosStreamOp[] = "Apple:SetPosStream";
constexpr const char kCMGetPosStreamOp[] = "Apple:GetPosStream";
constexpr const char kCMReadStreamOp[] = "Apple:ReadStream";
constexpr const char kCMWriteStreamOp[] = "Apple:WriteStream";
constexpr const char kCMEofStreamOp[] = "Apple:EofStream";
constexpr const char kCMTruncateStreamOp[] = "Apple:TruncateStream";
constexpr const char kCMSizeStreamOp[] = "Apple:SizeStream";
constexpr const char kCMReadLabelOp[] = "Apple:ReadLabel";
constexpr const char kCMWriteLabelOp[] = "Apple:WriteLabel";
constexpr const char kCMParentValueOp[] = "Apple:ReturnParentValue";
constexpr const char kCMContainerNameOp[] = "Apple:ReturnContainerName";
constexpr const char kCMTargetTypeOp[] = "Apple:TargetContainerDynamicValueType";
constexpr const char kCMExtractDataOp[] = "Apple:ExtractData";
constexpr const char kCMFormatDataOp[] = "Apple:FormatData";

// The operation of a type's metahandler (registered under the type's global name) that fills a
// new value. For a dynamic type it is a CMNewValueHandler; for the target reference type of an
// update layer it is CMBoolean (*)(CMValue, CMType, CMRefCon argument of CMOpenNewContainer).
constexpr const char kCMNewValueOp[] = "Apple:NewValue";

// Further operations of a type's metahandler that make its values dynamic: a dynamic value lives
// only in memory, layered over a stored value (its base), and its type's routines stand in for the
// value functions.
constexpr const char kCMUseValueOp[] = "Apple:UseValue";
constexpr const char kCMDefineMetaDataOp[] = "Apple:DefineMetaData";

// Operation names of a dynamic value's operations metahandler (the one "Apple:UseValue" answers).
constexpr const char kCMGetValueSizeOp[] = "Apple:CMGetValueSize";
constexpr const char kCMReadValueDataOp[] = "Apple:CMReadValueData";
constexpr const char kCMWriteValueDataOp[] = "Apple:CMWriteValueData";
constexpr const char kCMInsertValueDataOp[] = "Apple:CMInsertValueData";
constexpr const char kCMDeleteValueDataOp[] = "Apple:CMDeleteValueData";
constexpr const char kCMGetValueInfoOp[] = "Apple:CMGetValueInfo";
constexpr const char kCMSetValueTypeOp[] = "Apple:CMSetValueType";
constexpr const char kCMSetValueGenerationOp[] = "Apple:CMSetValueGeneration";
constexpr const char kCMReleaseValueOp[] = "Apple:CMReleaseValue";

// The type name under which the handlers of an update layer's target are registered.
constexpr const char kCMTargetHandlersTypeName[] = "Apple:Target_Handlers_TypeName";

// Signatures of the session operations.
typedef void* (*CMAllocMemoryHandler)(size_t size, CMRefCon sessionUserValue);
typedef void (*CMFreeMemoryHandler)(void* pointer, CMRefCon sessionUserValue);
// Called for every failure with the container's error context (0 for a session error), the error
// number and a null pointer. It may throw or return; when it returns, the failing call returns 0.
typedef void (*CMReportErrorHandler)(CMRefCon errorContext, CMErrorNbr errorNumber,
                                     const void* reserved);

// Signatures of the stream operations. Offsets and sizes are 32-bit: a container stays below 4 GB.
typedef CMRefCon (*CMOpenStreamHandler)(CMRefCon reference, const char* mode);
typedef void (*CMCloseStreamHandler)(CMRefCon stream);
typedef int (*CMFlushStreamHandler)(CMRefCon stream);
typedef int (*CMSetPosStreamHandler)(CMRefCon stream, CMSize offset, int origin);
typedef CMSize (*CMGetPosStreamHandler)(CMRefCon stream);
typedef CMSize (*CMReadStreamHandler)(CMRefCon stream, void* buffer, CMSize elementSize,
                                      CMSize count);
typedef CMSize (*CMWriteStreamHandler)(CMRefCon stream, const void* buffer, CMSize elementSize,
                                       CMSize count);
typedef int (*CMEofStreamHandler)(CMRefCon stream);
typedef CMBoolean (*CMTruncateStreamHandler)(CMRefCon stream, CMSize size);
typedef CMSize (*CMSizeStreamHandler)(CMRefCon stream);
typedef void (*CMReadLabelHandler)(CMRefCon stream, unsigned char magic[8], CMContainerFlags* flags,
                                   uint16_t* bufferSizeKB, uint16_t* majorVersion,
                                   uint16_t* minorVersion, CMSize* tocOffset, CMSize* tocSize);
typedef void (*CMWriteLabelHandler)(CMRefCon stream, const unsigned char magic[8],
                                    CMContainerFlags flags, uint16_t bufferSizeKB,
                                    uint16_t majorVersion, uint16_t minorVersion, CMSize tocOffset,
                                    CMSize tocSize);
typedef CMValue (*CMParentValueHandler)(CMRefCon stream);
typedef const char* (*CMContainerNameHandler)(CMRefCon stream);
typedef CMType (*CMTargetTypeHandler)(CMRefCon stream, CMContainer container);
// size 1, 2 or 4 converts a number between the container's byte order and the machine's; a
// negative size (-1, -2, -4) copies raw bytes unchanged.
typedef void (*CMExtractDataHandler)(CMRefCon stream, const void* buffer, int size, void* value);
typedef void (*CMFormatDataHandler)(CMRefCon stream, void* buffer, int size, const void* value);

// One further argument of CMNewValue for a dynamic type, read as the type's metadata format
// says: %c takes the low byte of `number`, %d its low 16 bits, %ld %l %i all 32 bits; %o %p %v
// take `pointer`; %s takes `text` (with its zero byte); %*s takes `block`. Every conversion
// takes the next argument, also across the base types of a layered type.
typedef union CMValueArg {
    int32_t number;
    uintptr_t pointer;
    const char* text;
    struct {
        uint32_t length;
        const void* bytes;
    } block;
} CMValueArg;
typedef struct CMValueArgs {
    const CMValueArg* args;
    uint32_t count;
} CMValueArgs;

// The packed further arguments that a new-value handler gets; read it with CMScanDataPacket.
// Numbers are in machine byte order, pointers pointer-wide; it lives only during the call.
typedef const struct CMDataPacketRec* CMDataPacket;

// Routines of a dynamic type's metahandler.
// "Apple:DefineMetaData": the format of the further arguments of CMNewValue (null: none).
typedef const char* (*CMDefineMetaDataHandler)(CMType type);
// "Apple:NewValue": fills the new base value from the packet; false refuses the value.
typedef CMBoolean (*CMNewValueHandler)(CMValue baseValue, CMType type, CMDataPacket packet);
// "Apple:UseValue": answers the metahandler of the dynamic value's operations and the dynamic
// value's initial user value; false: no dynamic value could be made.
typedef CMBoolean (*CMUseValueHandler)(CMValue baseValue, CMType type, CMMetaHandler* valueOps,
                                       CMRefCon* userData);
// The dynamic value's operations: the same signatures as the value functions of the same names;
// the first argument is the dynamic value itself (CMGetBaseValue gives the value below it).
typedef CMSize (*CMGetValueSizeHandler)(CMValue value);
typedef CMSize (*CMReadValueDataHandler)(CMValue value, void* buffer, CMSize offset, CMSize length);
typedef CMSize (*CMWriteValueDataHandler)(CMValue value, const void* buffer, CMSize offset,
                                          CMSize length);
typedef void (*CMInsertValueDataHandler)(CMValue value, const void* buffer, CMSize offset,
                                         CMSize length);
typedef void (*CMDeleteValueDataHandler)(CMValue value, CMSize offset, CMSize length);
typedef void (*CMGetValueInfoHandler)(CMValue value, CMContainer* container, CMObject* object,
                                      CMProperty* property, CMType* type, CMGeneration* generation);
typedef void (*CMSetValueTypeHandler)(CMValue value, CMType type);
typedef void (*CMSetValueGenerationHandler)(CMValue value, CMGeneration generation);
typedef void (*CMReleaseValueHandler)(CMValue value);

// Well-known sizes of the format.
constexpr CMSize kCMLabelSize = 24;
constexpr CMSize kCMStartBlockSize = 32;
constexpr CMSize kCMTocBufferSize = 1024;
constexpr CMObjID kCMFirstUserObjectID = 0x10000;

extern "C" {

// Sessions.
CMSession CMCreateSession(CMMetaHandler metaHandler, CMRefCon userValue);
void CMDestroySession(CMSession session, CMBoolean closeOpen);
void CMEndSessionOnce(CMSession session);
CMRefCon CMContainerSessionUserData(CMContainer container);
void CMSetContainerSessionUserData(CMContainer container, CMRefCon value);
void* CMSessionAlloc(size_t size, CMSession session);
void CMSessionFree(void* pointer, CMSession session);
CMMetaHandler CMInstallMetaHandler(CMSession session, const char* typeName,
                                   CMMetaHandler metaHandler);
CMMetaHandler CMLookupMetaHandler(CMSession session, const char* typeName);
CMHandlerAddr CMGetOperation(CMType type, const char* operationName);

// Containers.
CMContainer CMOpenContainer(CMSession session, CMRefCon reference, const char* typeName,
                            CMContainerUseMode useFlags);
// targetArgument is handed to the new-value handler of the target reference of an update layer
// (kCMUpdateTarget); other containers ignore it.
CMContainer CMOpenNewContainer(CMSession session, CMRefCon reference, const char* typeName,
                               CMContainerUseMode useFlags, CMGeneration generation,
                               CMContainerFlags containerFlags, CMRefCon targetArgument);
void CMCommitContainer(CMContainer container, CMBoolean withEmbedded);
void CMFinishContainer(CMContainer container);
void CMDiscardContainer(CMContainer container);
// Makes the changes of a new update layer part of the whole: the layer takes every value's data
// of its target chain into its own stream and is finished as a plain container there; the
// targets stay untouched. An embedded layer's bytes are then moved into newParentValue (when
// given), which replaces that value's data.
void CMMergeIntoTarget(CMContainer container, CMValue newParentValue);
void CMQueryContainer(CMContainer container, CMGeneration* generation, uint16_t* bufferSizeKB,
                      CMContainerFlags* containerFlags, char* typeName, uint16_t* mode);
void CMFreeSpaceStatistics(CMContainer container, CMSize* totalFreeBytes, CMCount* freeBlocks);
// Between these two, the bytes that values of the container append at the end of its own
// stream are gathered and written in runs instead of one stream write a value: the container
// writes them before any other use of its stream and at the end. Nothing but the container may
// use its stream meanwhile. A container held in a value or an update layer gathers nothing.
// An end whose write fails reports it and keeps the bytes for the stream's next use.
void CMBeginDataRun(CMContainer container);
void CMEndDataRun(CMContainer container);
CMSession CMContainerSession(CMContainer container);
CMRefCon CMContainerStreamReference(CMContainer container);
void CMSetContainerStreamReference(CMContainer container, CMRefCon reference);
CMSize CMContainerSizeAtOpen(CMContainer container);
CMRefCon CMContainerErrorContext(CMContainer container);
void CMSetContainerErrorContext(CMContainer container, CMRefCon value);
CMBoolean CMValueHasLabel(CMValue value);

// Error texts.
char* CMFormatErrorMessage(char* buffer, CMSize maxLength, CMErrorNbr errorNumber, ...);
char* CMInsertIntoMessage(char* text, CMSize maxLength, ...);
// Inserts given as an array (the variadic forms end their list at the first null).
char* CMFormatErrorMessageV(char* buffer, CMSize maxLength, CMErrorNbr errorNumber,
                            const char* const* inserts, CMCount insertCount);

// Objects.
CMObject CMCreateObject(CMContainer container);
CMObject CMObjectWithID(CMContainer container, CMObjID id);
// Whether the identifier names a defined object of the container that is neither a type nor a
// property (as CMObjectWithID, CMObjectIsType and CMObjectIsProperty together tell), in one call
// and without a use of the object handed out.
CMBoolean CMIsPlainObjectID(CMContainer container, CMObjID id);
// The object of the identifier with a use, as CMObjectWithID gives it, when it is neither a type
// nor a property (null then, and no use): as CMObjectWithID, CMObjectIsType and
// CMObjectIsProperty together tell it, in one call. A deleted one is refused as asking its kind
// refuses it (error 41), with no use handed out.
CMObject CMPlainObjectWithID(CMContainer container, CMObjID id);
// Runs of the two look-ups above, for a list that names many of the user's objects (from
// kCMFirstUserObjectID on) by identifier, in one call for the run: how many of the `count`
// identifiers, from the first on, CMIsPlainObjectID answers true for; and the objects of as many
// of them, from the first on, each with a use, up to the first that CMPlainObjectWithID would
// not give without a word (none, not plain, deleted, or below the user's identifiers): the
// caller asks for that one alone. Neither reports an error.
CMCount CMCountPlainObjectIDs(CMContainer container, const CMObjID* ids, CMCount count);
CMCount CMPlainObjectsWithIDs(CMContainer container, const CMObjID* ids, CMCount count,
                              CMObject* objects);
CMObjID CMObjectID(CMObject object);
CMContainer CMObjectContainer(CMObject object);
CMObject CMNextObject(CMContainer container, CMObject current);
CMObject CMPreviousObject(CMContainer container, CMObject current);
CMProperty CMNextPropertyOfObject(CMObject object, CMProperty current);
CMProperty CMPreviousPropertyOfObject(CMObject object, CMProperty current);
CMObject CMNextObjectHaving(CMContainer container, CMObject current, CMProperty property);
CMObject CMPreviousObjectHaving(CMContainer container, CMObject current, CMProperty property);
// The next object that holds user data (as CMNextObject, passing over every object without).
CMObject CMNextObjectWithUserData(CMContainer container, CMObject current);
// A walk over the objects that hold user data in one call a step: the next object after
// `current` (from the first when null), used as CMNextObjectWithUserData answers it, its user
// data into `userData`, and `current` dropped as CMDropObject would (also at the end, where
// null is answered). A `current` that may not be dropped is refused as CMDropObject refuses it,
// with null answered.
CMObject CMStepObjectWithUserData(CMContainer container, CMObject current, CMRefCon* userData);
CMCount CMNumberOfProperties(CMObject object, CMProperty property);
CMRefCon CMObjectUserData(CMObject object);
void CMSetObjectUserData(CMObject object, CMRefCon value);
void CMRetainObject(CMObject object);
void CMDropObject(CMObject object);
void CMRemoveObject(CMObject object);
void CMRemoveObjectProperty(CMObject object, CMProperty property);
void CMMarkObjectKept(CMObject object);
void CMStopKeepingDeleted(CMContainer container);
void CMCopyIdentifiers(CMContainer source, CMContainer destination);

// Types and properties.
CMType CMDeclareType(CMContainer container, const char* name);
CMProperty CMDeclareProperty(CMContainer container, const char* name);
CMBoolean CMObjectIsType(CMObject object);
CMBoolean CMObjectIsProperty(CMObject object);
CMType CMNextType(CMContainer container, CMType current);
CMType CMPreviousType(CMContainer container, CMType current);
CMProperty CMNextProperty(CMContainer container, CMProperty current);
CMProperty CMPreviousProperty(CMContainer container, CMProperty current);
const char* CMGetGlobalName(CMObject object);
CMCount CMAttachBaseType(CMType type, CMType baseType);
CMCount CMDetachBaseType(CMType type, CMType baseType);

// Values.
// args: the further arguments for the new-value handlers of a dynamic type (may be null).
CMValue CMNewValue(CMObject object, CMProperty property, CMType type,
                   const CMValueArgs* args = nullptr);
CMValue CMUseValue(CMObject object, CMProperty property, CMType type);
// An object's first value of a property made with its data in one call: as CMNewValue and then
// CMWriteValueData of `length` bytes at offset 0 (when any) would, with the same checks and
// errors. `*made` gets the value (in use, the caller's to release) as soon as it is made, before
// its data are written, so a caller whose error handler throws out of the write holds it too.
// Answers kCMFirstValueWritten (made, its data written whole), kCMFirstValueThere (the object
// holds a value of the property already: nothing made, no error; the caller looks for that
// value) or kCMFirstValueFailed (refused, *made null; or made and its write failed or had no
// buffer, *made the value): a refusal or failed write is reported to the handler first.
constexpr CMCount kCMFirstValueFailed = 0;
constexpr CMCount kCMFirstValueWritten = 1;
constexpr CMCount kCMFirstValueThere = 2;
CMCount CMNewFirstValue(CMObject object, CMProperty property, CMType type, const void* buffer,
                        CMSize length, CMValue* made);
CMCount CMNumberOfValues(CMObject object, CMProperty property, CMType type);
// Reads the values of one property and type of many objects in one call, as a walk with
// CMNextObjectHaving that uses each object's value with CMUseValue, asks CMGetValueSize and
// reads its first bytes with CMReadValueData would, but without a handle a value: the objects
// after `*current` (from the first when null) that hold such a value, at most `most` of them.
// Value i's first `bytesEach` bytes (fewer when it is shorter; none without a buffer) go to
// `buffer` at i * bytesEach, its identifier to `objects[i]` and its whole size to `sizes[i]`
// (each array may be null). Objects that have the property but no value of the type are passed
// over. `*current` is dropped as CMDropObject would; when `most` values were read, it becomes
// the last object read with a use (the next call goes on after it), else null: the walk is at
// its end. Answers the number of values read (`most` 0 reads none and changes nothing); on a
// failure 0, with `*current` left in use. A value whose read gives fewer bytes than its size
// promises (a dynamic type's handler) is a short read: the call fails, that slot's unread
// bytes zeroed.
CMCount CMReadValuesHaving(CMContainer container, CMObject* current, CMProperty property,
                           CMType type, void* buffer, CMSize bytesEach, CMObjID* objects,
                           CMSize* sizes, CMCount most);
CMValue CMNextValue(CMObject object, CMProperty property, CMValue current);
CMValue CMPreviousValue(CMObject object, CMProperty property, CMValue current);
// CMNextValue and the answer's type as CMGetValueInfo tells it, in one call (`type` null when
// there is no next value).
CMValue CMNextValueWithType(CMObject object, CMProperty property, CMValue current, CMType* type);
void CMGetValueInfo(CMValue value, CMContainer* container, CMObject* object, CMProperty* property,
                    CMType* type, CMGeneration* generation);
void CMSetValueType(CMValue value, CMType type);
void CMSetValueGeneration(CMValue value, CMGeneration generation);
CMContainer CMValueContainer(CMValue value);
CMRefCon CMValueUserData(CMValue value);
void CMSetValueUserData(CMValue value, CMRefCon userData);
void CMReleaseValue(CMValue value);
void CMMoveValue(CMValue value, CMObject object, CMProperty property);
void CMDeleteValue(CMValue value);

// Dynamic values. The base of a dynamic value; only while one of its routines runs.
CMValue CMGetBaseValue(CMValue value);
// Unpacks a new-value handler's packet by the format (as for CMNewValue): %c into uint8_t*,
// %d into int16_t*, %ld %l %i into int32_t*, %o %p %v into uintptr_t*, %s into const char**
// (pointing into the packet), %*s into uint32_t* (length) and const void** (bytes, in the
// packet). Answers the number of conversions filled; a packet too short for the format stops.
CMCount CMScanDataPacket(CMType type, CMDataPacket packet, const char* format, ...);

// Reference lists of a value.
CMReference* CMBindReference(CMValue value, CMObject referencedObject, CMReference key);
CMObject CMReferencedObject(CMValue value, CMReference key);
CMReference* CMReferenceKeyOf(CMValue value, CMObject referencedObject, CMReference key);
void CMRemoveReference(CMValue value, CMReference key);
CMCount CMNumberOfReferences(CMValue value);
CMReference* CMNextReferenceKey(CMValue value, CMReference key);
CMReference* CMPreviousReferenceKey(CMValue value, CMReference key);

// Value data.
CMSize CMGetValueSize(CMValue value);
CMSize CMReadValueData(CMValue value, void* buffer, CMSize offset, CMSize length);
CMSize CMWriteValueData(CMValue value, const void* buffer, CMSize offset, CMSize length);
void CMInsertValueData(CMValue value, const void* buffer, CMSize offset, CMSize length);
void CMDeleteValueData(CMValue value, CMSize offset, CMSize length);
void CMDefineValueData(CMValue value, CMSize fileOffset, CMSize length);

// For label handlers: the label's fields in and out of its kCMLabelSize bytes as the format
// stores them (the magic bytes, then the numbers high byte first).
void CMFormatLabel(unsigned char label[kCMLabelSize], const unsigned char magic[8],
                   CMContainerFlags flags, uint16_t bufferSizeKB, uint16_t major, uint16_t minor,
                   CMSize tocOffset, CMSize tocSize);
void CMParseLabel(const unsigned char label[kCMLabelSize], unsigned char magic[8],
                  CMContainerFlags* flags, uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor,
                  CMSize* tocOffset, CMSize* tocSize);

// For handler packages whose numbers are stored high byte first, the format's own order: the
// "Apple:ExtractData" and "Apple:FormatData" routines (sizes 1, 2 and 4 converted, -1, -2 and -4
// copied raw, any other size left alone). A container whose handlers are these converts its
// numbers itself, without a call each.
void CMExtractHighByteFirst(CMRefCon stream, const void* buffer, int size, void* value);
void CMFormatHighByteFirst(CMRefCon stream, void* buffer, int size, const void* value);

} // extern "C"
