// The slide show's messages, properties, settings, modes and statuses: what its controller, its
// window, its functions and its settings command say to each other and to the documents.
#pragma once

#include "core/kernel/resource_spec.h"

#include <cstdint>

namespace Pagereel {

// Class tags.
constexpr uint32_t kCPresentAppBehaviorClassTag = 0x1E14842;
constexpr uint32_t kCPresentWindowClassTag = 0x1E15042;
constexpr uint32_t kCPresentSelectionClassTag = 0x1E15842;
constexpr uint32_t kCPRPrepareThreadClassTag = 0x1E16042;
constexpr uint32_t kCPrFunctionGroupClassTag = 0x1E16842;
constexpr uint32_t kCPresentModalCmdClassTag = 0x1E17842;

// Messages to the application, where the controller answers them.
constexpr uint32_t kMsgStartShow = 0x1E14814;
constexpr uint32_t kMsgEndShow = 0x1E14824;
constexpr uint32_t kMsgNextPage = 0x1E14834;
constexpr uint32_t kMsgPreviousPage = 0x1E14844;
constexpr uint32_t kMsgShowAgain = 0x1E14854;
constexpr uint32_t kMsgStartShowLater = 0x1E14864;
// The menu's command that opens the settings dialog of the front window's document, and the
// dialog's template (its key in the module's resource dictionary).
constexpr uint32_t kMsgShowSettings = 0x1E17814;
constexpr uint32_t kSettingsDialogTemplate = 0x1E17827;
// The program's general set message and its elements.
constexpr uint32_t kMsgSetData = 0x7D014;
constexpr uint32_t kElemNewValue = 0x7D017;
constexpr uint32_t kElemToken = 0x3B017;
// Elements of the show's messages.
constexpr uint32_t kElemStartPage = 0x1E14817;
constexpr uint32_t kElemDelay = 0x1E14827;
constexpr uint32_t kElemStay = 0x1E14847;
constexpr uint32_t kElemEndComponent = 0x1E14857;
constexpr uint32_t kElemCloseOthers = 0x1E14867;
constexpr uint32_t kElemEndZoom = 0x1E14877;

// Properties of the controller.
constexpr uint32_t kPropScreenNames = 0x1E148CA;
constexpr uint32_t kPropShownPage = 0x1E148DA;
constexpr uint32_t kPropShowTitle = 0x1E148EA;

// Settings: the screen (global), the rest of the document.
constexpr uint32_t kSetScreen = 0x1E148BA;
constexpr uint32_t kSetScaleMode = 0x1E1482A;
constexpr uint32_t kSetUserScale = 0x1E1483A;
constexpr uint32_t kSetPositionMode = 0x1E1486A;
constexpr uint32_t kSetUserOffset = 0x1E1487A;
constexpr uint32_t kSetBackground = 0x1E148AA;
constexpr uint32_t kSetPageSeconds = 0x1E1490A;
constexpr uint32_t kSetPageTime = 0x1E1498A;
constexpr uint32_t kSetLoop = 0x1E1491A;
constexpr uint32_t kSetTurnToLastPage = 0x1E1497A;
constexpr uint32_t kSetMouseMode = 0x1E1499A;

// Value types of the settings besides the program's own: a colour (its kind and four
// components), a 16.16 factor.
constexpr uint32_t kTypeColour = 0x84040;
constexpr uint32_t kTypeFixedValue = 0xB6000;

// Scale modes: natural size, fill the screen, largest proportional fit, user scale.
constexpr uint32_t kScaleNatural = ResType("PRns");
constexpr uint32_t kScaleFill = ResType("PRfs");
constexpr uint32_t kScaleFit = ResType("PRmx");
constexpr uint32_t kScaleUser = ResType("PRus");
// Position modes: top left, centred, user offset.
constexpr uint32_t kPlaceTopLeft = ResType("PRlt");
constexpr uint32_t kPlaceCentre = ResType("PRce");
constexpr uint32_t kPlaceUser = ResType("PRuo");
// Mouse modes: every click goes on; a click in the left half goes back.
constexpr uint32_t kMouseOnward = ResType("PRne");
constexpr uint32_t kMouseBack = ResType("PRbn");
// The end zoom "fit".
constexpr uint32_t kZoomFit = ResType("ZFit");

// Page targets of GoToPage besides page numbers.
constexpr int32_t kPageAgain = -1234;
constexpr int32_t kPageNext = -1235;
constexpr int32_t kPagePrevious = -1236;

// The functions.
constexpr uint32_t kFnStartShow = 0x1E16827;
constexpr uint32_t kFnEndShow = 0x1E16837;
constexpr uint32_t kFnGoToPage = 0x1E16847;
constexpr uint32_t kFnShownPage = 0x1E16857;
constexpr uint32_t kFnCurrentPage = 0x1E16867;
constexpr uint32_t kFnLayoutName = 0x1E16877;
constexpr uint32_t kFnStartTime = 0x1E16887;
constexpr uint32_t kFnPageTime = 0x1E16897;
constexpr uint32_t kFnShowAgain = 0x1E168A7;
constexpr uint32_t kFnShownCount = 0x1E168B7;
constexpr uint32_t kFnRemoved = 0x1E168C7;
constexpr uint32_t kFnNextPage = 0x1E168D7;
constexpr uint32_t kFnPreviousPage = 0x1E168E7;

// Statuses of the show (the others are the program's own).
constexpr int32_t kStatusNoShow = static_cast<int32_t>(0x81E14828);
constexpr int32_t kStatusShowRunning = static_cast<int32_t>(0x81E14838);
constexpr int32_t kStatusNoSuchPage = static_cast<int32_t>(0x81E14848);
constexpr int32_t kStatusCannotShow = static_cast<int32_t>(0x81E14858);

// The module's string list: 2 the show's title, 4 a missing end component (^0 its name, ^1
// the document's), 5 a failure opening it (^2 the error).
constexpr int16_t kStrListShow = 9600;
constexpr int32_t kTextShowTitle = 2;
constexpr int32_t kTextEndComponentMissing = 4;
constexpr int32_t kTextEndComponentFailed = 5;

// How posted messages are dispatched: while a modal window is up, and recorded.
constexpr uint16_t kDispatchWhileModal = 0x10;
constexpr uint16_t kDispatchWhileModalRecorded = 0x11;

} // namespace Pagereel
