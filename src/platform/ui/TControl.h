// Controls of the class library on Qt Widgets: TControl, TWinControl,
// TCustomControl.
//
// Every control has one QWidget, created with it and deleted by it: the
// control is the only owner of its widget. A TWinControl frees its child
// controls (last first) before it deletes its own widget, so Qt's deletion of
// child widgets never runs and no widget is deleted twice, whatever order the
// owner frees components in. A QPointer guards the rare case of a widget that
// Qt deleted on its own.
//
// Painting: a control paints its picture into its surface (a QImage the size of
// the client area) through PaintWindow; the widget's paint event copies the
// surface to the screen in one operation. Repaint paints the surface at once;
// Invalidate asks for a paint at the next paint event.
//
// Pointer input: the widget forwards presses, moves (also without a button:
// mouse tracking is on), releases, enter and leave to the control's handlers.
// While a button pressed on a control is held, the control receives every move
// and the release, also outside its bounds (Qt's implicit grab). Presses,
// moves and releases are not delivered while the control or one of its parents
// is disabled; enter and leave are. Exceptions raised by a handler go to the
// application's error handler instead of into Qt.
//
// Everything here runs on the main thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "TCanvas.h"
#include "TComponent.h"

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : uint32_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = uint32_t;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                       int32_t X, int32_t Y)>;
using TMouseMoveEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TWinControl;
class TControlWidget;

// Runs Call and hands any exception to the installed error handler (the
// application's), or writes it to standard error when none is installed.
// Used wherever Qt calls in; main thread only.
void GuardedCall(const std::function<void()>& Call);
// Installs the handler GuardedCall hands exceptions to; an empty function
// removes it. The application installs its own while it exists.
void SetGuardedCallHandler(std::function<void(std::exception_ptr)> Handler);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  void BeforeDestruction() override;

  int32_t Left() const { return FLeft; }
  void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  int32_t Top() const { return FTop; }
  void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Negative sizes become 0.
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  virtual int32_t ClientWidth() const { return FWidth; }
  virtual int32_t ClientHeight() const { return FHeight; }
  TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }
  TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }

  TWinControl* Parent() const { return FParent; }
  // Places the control in AParent (nullptr takes it out). The control takes
  // the parent's colour and font where ParentColor / ParentFont are set.
  virtual void SetParent(TWinControl* AParent);
  // The description loader places a control in the object it is nested in
  // (the window or a panel): SetParent of that windowed control. Raises
  // EInvalidOperation for a component that cannot hold controls.
  void SetParentComponent(TComponent* Value) override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // True when the control is visible and so is every parent.
  bool Showing() const;

  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // True when the control and every parent are enabled.
  bool EffectivelyEnabled() const;

  TColor Color() const { return FColor; }
  // Stores the colour and clears ParentColor.
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  TFont* FontObject() { return &FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const std::string& Text() const { return FCaption; }
  void SetText(const std::string& Value) { SetCaption(Value); }

  int32_t Tag() const { return FTag; }
  void SetTag(int32_t Value) { FTag = Value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value) { FParentShowHint = Value; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Asks for a paint at the next paint event.
  void Invalidate();
  // Paints the control's surface at once (and shows it at the next paint event).
  virtual void Repaint();
  void Refresh() { Repaint(); }
  // Runs pending paint events of this control now.
  void Update();

  QWidget* Widget() const { return FWidget.data(); }
  // The control's last painted picture (its own painting, no children).
  const QImage& Surface() const { return FSurface; }
  // The control as it appears on screen, children included, rendered now.
  QImage GrabImage();
  // Number of times the control's picture has been painted (for tests and
  // diagnostics: a deferred repaint shows up only after events are processed).
  uint64_t PaintCount() const { return FPaintCount; }

  void GetPublishedProperties(TPropList& List) const override;

  // Entry points of the widget bridge (and of tests that drive a control the
  // way the windowing system does).
  void HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y);
  void HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void HandleMouseEnter();
  void HandleMouseLeave();

 protected:
  // For controls that bring their own widget (a text editor): the control
  // takes ownership of AWidget.
  TControl(TComponent* AOwner, QWidget* AWidget);

  // Pointer handlers; the base versions fire the matching events.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void Click();
  virtual void DblClick();
  // The control's size changed; fires OnResize.
  virtual void Resize();

  // Notifications.
  virtual void CMMouseEnter() {}
  virtual void CMMouseLeave() {}
  // Enabled changed; the base repaints.
  virtual void CMEnabledChanged();
  virtual void CMColorChanged();
  virtual void CMFontChanged();
  virtual void CMTextChanged();
  virtual void CMVisibleChanged() {}

  // Paints the control's picture into DC (the surface, cleared to
  // transparent). The base fills the client area with Color unless it is clNone.
  virtual void PaintWindow(QImage& DC);
  // Whether this control paints its own surface (False for controls whose
  // widget draws itself, like the text editor).
  virtual bool HasOwnPainting() const { return true; }
  // Whether the control's widget is a window of its own (forms).
  virtual bool IsTopLevelWindow() const { return false; }
  // Whether a left press and release inside the control fires Click.
  bool FClickEvents = true;

  // Places the widget at the control's bounds (forms: the window's frame).
  virtual void ApplyGeometry();
  // Called by the parent when its colour or font changes.
  void ParentColorChanged();
  void ParentFontChanged();

 private:
  friend class TControlWidget;
  friend class TWinControl;
  void InitWidget();
  void PaintSurface();
  void WidgetPaintEvent();
  void WidgetResized(int32_t W, int32_t H);
  void FontChanged();

  QPointer<QWidget> FWidget;
  TControlWidget* FBridge = nullptr;  // FWidget when it is our own bridge widget
  QImage FSurface;
  bool FNeedsPaint = true;
  uint64_t FPaintCount = 0;

  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  TFont FFont;
  bool FParentFont = true;
  bool FUpdatingFont = false;
  std::string FCaption;
  int32_t FTag = 0;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  bool FLeftPressedInside = false;
};

// A control with its own window: a parent of other controls, with a place in
// its parent's tab order.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // The child controls in child order (the order in which they were placed).
  TControl* Controls(int Index) const;

  int32_t TabOrder() const;
  // Moves the control to that place in its parent's tab order (clamped).
  void SetTabOrder(int32_t Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  bool Focused() const;
  void SetFocus();

  void SetParent(TWinControl* AParent) override;
  void GetPublishedProperties(TPropList& List) const override;
  bool IsParentComponent() const override { return true; }

  // Window-creation parameters. A descendant fills them in CreateParams,
  // asked once when the control is first painted or clicked.
  struct TCreateParams {
    // The control is a system radio button: the platform draws it and turns a
    // click (left press and release inside) into a check.
    bool SystemRadioButton = false;
  };
  const TCreateParams& Params();

 protected:
  TWinControl(TComponent* AOwner, QWidget* AWidget);
  virtual void CreateParams(TCreateParams& Params);
  void CMColorChanged() override;
  void CMFontChanged() override;
  void CMEnabledChanged() override;

 private:
  friend class TControl;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int32_t FPendingTabOrder = -1;
  bool FTabStop = false;
  bool FParamsDone = false;
  TCreateParams FParams;
};

// A windowed control that draws itself on its canvas in Paint.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;

  TCanvas& Canvas() { return FCanvas; }

 protected:
  // Draws the whole control on Canvas (bound to the surface while it runs).
  virtual void Paint();
  void PaintWindow(QImage& DC) override;

 private:
  TControlCanvas FCanvas;
};
