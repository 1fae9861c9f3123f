// The class library's published control properties that change nothing on
// this platform (alignment in the parent, anchors, size constraints, 3-D
// look, cursors, dragging and docking, help, a pop-up menu). A description
// written by the original desktop tools may hold any of them: a control that
// publishes them keeps their values, with the class library's defaults, so
// they are read and written back where they differ from those defaults.
#pragma once

#include <cstdint>
#include <string>

#include "PropertyTable.h"
#include "TObject.h"

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = uint8_t;  // bit k: TAnchorKind k
enum TDragKind : uint8_t { dkDrag, dkDock };
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum THelpType : uint8_t { htKeyword, htContext };
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crDrag = -12;

// A control's size limits (0: none), stored under "Constraints.".
class TSizeConstraints : public TPersistent {
 public:
  int32_t MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int32_t Value) { FMaxHeight = Value; }
  int32_t MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int32_t Value) { FMaxWidth = Value; }
  int32_t MinHeight() const { return FMinHeight; }
  void SetMinHeight(int32_t Value) { FMinHeight = Value; }
  int32_t MinWidth() const { return FMinWidth; }
  void SetMinWidth(int32_t Value) { FMinWidth = Value; }

  void GetPublishedProperties(TPropList& List) const override;

 private:
  int32_t FMaxHeight = 0;
  int32_t FMaxWidth = 0;
  int32_t FMinHeight = 0;
  int32_t FMinWidth = 0;
};

struct TControlStoredProperties {
  TAlign Align = alNone;
  TAnchors Anchors = (1u << akLeft) | (1u << akTop);
  int32_t BorderWidth = 0;
  TSizeConstraints Constraints;
  bool Ctl3D = true;
  TCursor Cursor = crDefault;
  TCursor DragCursor = crDrag;
  TDragKind DragKind = dkDrag;
  TDragMode DragMode = dmManual;
  int32_t HelpContext = 0;
  std::string HelpKeyword;
  THelpType HelpType = htContext;
  std::string PopupMenu;  // the name of the menu component; empty: none
};

// The property Name ("Align", "Anchors", "BorderWidth", "Constraints",
// "Ctl3D", "Cursor", "DragCursor", "DragKind", "DragMode", "HelpContext",
// "HelpKeyword", "HelpType" or "PopupMenu") of a control whose values Of
// gives; stored only where it differs from its default. Cursors are stored by
// the class library's names (crDefault, crHandPoint, ...) and other values as
// integers. Any other name raises EInvalidOperation.
using TStoredPropertiesOf = TControlStoredProperties& (*)(TPersistent&);
TPropInfo ControlStoredProperty(const std::string& Name, TStoredPropertiesOf Of);
