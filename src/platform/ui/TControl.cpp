/*
 * Connects Qt widgets to the class library's control tree. A TControlWidget receives Qt events,
 * turns buttons and modifiers into TMouseButton and TShiftState, and forwards them through
 * GuardedCall to its TControl. The Handle methods drop input while the control is effectively
 * disabled, then dispatch to MouseDown, MouseUp, Click and DblClick. TControl keeps its own
 * bounds, visibility, colour, font and caption and pushes them onto the widget. Self-painted
 * controls render into an offscreen QImage that the widget's paint event draws. TWinControl keeps
 * the child and tab lists, passes colour, font and enabled changes down to children, and frees its
 * children when destroyed.
 */
#include "TControl.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <iostream>
#include <typeinfo>

#include "ClassLibError.h"
#include "TControlWidget.h"

namespace {

// A function-local static, so the handler exists on first use whatever the static initialisation
// order; it stays empty until SetGuardedCallHandler is called.
std::function<void(std::exception_ptr)>& GuardedCallHandler() {
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}

}  // namespace

// Replaces the single process-wide handler; passing an empty function brings back the stderr
// fallback.
void SetGuardedCallHandler(std::function<void(std::exception_ptr)> Handler) {
  GuardedCallHandler() = std::move(Handler);
}

// Runs Call and lets no exception reach the caller, here Qt's event dispatch. A std::exception is
// reported with its demangled type name and message; anything else is reported as "Unknown
// exception".
void GuardedCall(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const std::exception& e) {
    if (GuardedCallHandler())
      GuardedCallHandler()(std::current_exception());
    else
      std::cerr << DemangledTypeName(typeid(e).name()) << ": " << e.what() << std::endl;
  } catch (...) {
    if (GuardedCallHandler())
      GuardedCallHandler()(std::current_exception());
    else
      std::cerr << "Unknown exception" << std::endl;
  }
}

// ---------------------------------------------------------------- bridge widget

namespace {

// For a press event Qt's buttons() already includes the pressed button; for a release it no longer
// does, so ssLeft is clear on a left release.
TShiftState ShiftFrom(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState s = 0;
  if (Mods & Qt::ShiftModifier) s |= ssShift;
  if (Mods & Qt::AltModifier) s |= ssAlt;
  if (Mods & Qt::ControlModifier) s |= ssCtrl;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// Only left, right and middle have library equivalents; false lets the caller drop other buttons
// without dispatching anything.
bool ButtonFrom(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton:
      Out = mbLeft;
      return true;
    case Qt::RightButton:
      Out = mbRight;
      return true;
    case Qt::MiddleButton:
      Out = mbMiddle;
      return true;
    default:
      return false;
  }
}

}  // namespace

TControlWidget::TControlWidget(TControl* Control, QWidget* Parent)
    : QWidget(Parent), FControl(Control) {
  // Mouse tracking makes Qt send MouseMove without a held button, so hover movement reaches
  // HandleMouseMove.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground, false);
}

bool TControlWidget::event(QEvent* Event) {
  TControl* c = FControl;
  // With no control attached, every event gets plain QWidget handling.
  if (c == nullptr) return QWidget::event(Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(Event);
      TMouseButton b;
      if (ButtonFrom(m->button(), b)) {
        TShiftState s = ShiftFrom(m->modifiers(), m->buttons());
        // A double click is reported as a mouse down with ssDouble added; HandleMouseDown turns
        // that into DblClick for the left button.
        if (Event->type() == QEvent::MouseButtonDblClick) s |= ssDouble;
        QPoint p = m->position().toPoint();
        GuardedCall([&] { c->HandleMouseDown(b, s, p.x(), p.y()); });
      }
      // Returns true even for an unmapped button, so QWidget's own press handling never runs.
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(Event);
      QPoint p = m->position().toPoint();
      TShiftState s = ShiftFrom(m->modifiers(), m->buttons());
      GuardedCall([&] { c->HandleMouseMove(s, p.x(), p.y()); });
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(Event);
      TMouseButton b;
      if (ButtonFrom(m->button(), b)) {
        QPoint p = m->position().toPoint();
        TShiftState s = ShiftFrom(m->modifiers(), m->buttons());
        GuardedCall([&] { c->HandleMouseUp(b, s, p.x(), p.y()); });
      }
      return true;
    }
    case QEvent::Enter:
      GuardedCall([&] { c->HandleMouseEnter(); });
      return true;
    case QEvent::Leave:
      GuardedCall([&] { c->HandleMouseLeave(); });
      return true;
    default:
      return QWidget::event(Event);
  }
}

void TControlWidget::paintEvent(QPaintEvent*) {
  if (FControl != nullptr) FControl->WidgetPaintEvent();
}

void TControlWidget::resizeEvent(QResizeEvent* Event) {
  if (FControl != nullptr) FControl->WidgetResized(Event->size().width(), Event->size().height());
}

void TControlWidget::closeEvent(QCloseEvent* Event) {
  bool accept = true;
  // The handler can veto closing; if it throws, accept keeps its value of true and the window
  // still closes.
  if (FControl != nullptr && FCloseHandler) GuardedCall([&] { accept = FCloseHandler(); });
  if (accept)
    Event->accept();
  else
    Event->ignore();
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // This constructor creates its own bridge widget with no Qt parent; SetParent reparents it
  // later.
  FBridge = new TControlWidget(this, nullptr);
  FWidget = FBridge;
  InitWidget();
}

TControl::TControl(TComponent* AOwner, QWidget* AWidget) : TComponent(AOwner) {
  FWidget = AWidget;
  // The supplied widget may be a plain Qt widget; then FBridge stays null and no library mouse
  // events come through it.
  FBridge = dynamic_cast<TControlWidget*>(AWidget);
  InitWidget();
}

void TControl::InitWidget() {
  // Edits made through the Font object come back here as FontChanged.
  FFont.OnChange = [this] { FontChanged(); };
  // A widget without a parent would become a top-level window when shown;
  // controls stay hidden until they have a parent (forms show themselves).
  FWidget->hide();
  // Pushes the initial field bounds onto the widget.
  ApplyGeometry();
}

void TControl::BeforeDestruction() {
  // From here on no window event may reach the control: its destructors are
  // about to run, most derived first.
  if (FBridge != nullptr) FBridge->Detach();
  TComponent::BeforeDestruction();
}

TControl::~TControl() {
  if (FBridge != nullptr) FBridge->Detach();
  // Leaving the parent removes this control from the parent's control and tab lists before the
  // widget goes.
  SetParent(nullptr);
  FFont.OnChange = nullptr;
  if (!FWidget.isNull()) {
    QWidget* w = FWidget.data();
    // FWidget is cleared before the delete, so code reached while the widget is being destroyed
    // finds it null.
    FWidget.clear();
    w->hide();
    delete w;
  }
  FBridge = nullptr;
}

void TControl::ApplyGeometry() {
  if (FWidget.isNull()) return;
  // Negative sizes reach Qt as zero.
  FWidget->setGeometry(FLeft, FTop, std::max(FWidth, 0), std::max(FHeight, 0));
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // Clamping comes first, so setting width -5 while it is already 0 counts as no change and does
  // nothing.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  ApplyGeometry();
  // Only a size change marks the surface stale and calls Resize; a move from (0,0,100,50) to
  // (10,0,100,50) only repositions the widget.
  if (resized) {
    FNeedsPaint = true;
    Resize();
  }
}

void TControl::WidgetResized(int32_t W, int32_t H) {
  // Geometry normally comes from SetBounds; a size that the window system
  // imposed (a top-level window resized by the user) is taken over here.
  if (W == ClientWidth() && H == ClientHeight()) return;
  // Adjusted by the client-size difference, so any gap between the bounds and the client area is
  // kept. If the client area is 10 pixels narrower, a client width going from 190 to 250 takes
  // FWidth from 200 to 260.
  FWidth += W - ClientWidth();
  FHeight += H - ClientHeight();
  FNeedsPaint = true;
  // Resize runs user OnResize code inside a Qt event, so it is guarded.
  GuardedCall([this] { Resize(); });
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot be its own parent");
  // Walks up from the new parent; meeting this control there would make a cycle in the tree.
  for (TWinControl* p = AParent; p != nullptr; p = p->Parent())
    if (p == this)
      throw EInvalidOperation("Control " + Name() + " cannot be placed in its own child");
  if (FParent != nullptr) FParent->RemoveControl(this);
  FParent = nullptr;
  if (!FWidget.isNull()) {
    // Qt hides a widget when it changes parent, so its visibility is restored further down.
    FWidget->setParent(AParent != nullptr ? AParent->Widget() : nullptr);
    // Reapplied because the coordinates are now relative to the new parent's widget.
    ApplyGeometry();
  }
  if (AParent == nullptr) {
    if (!FWidget.isNull()) FWidget->hide();
    return;
  }
  FParent = AParent;
  AParent->InsertControl(this);
  if (!FWidget.isNull()) FWidget->setVisible(FVisible);
  // A control that follows its parent takes on the new parent's colour and font at once.
  if (FParentColor) ParentColorChanged();
  if (FParentFont) ParentFontChanged();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  // A control without a parent is not shown on its own (its widget would
  // become a top-level window); only forms are windows.
  if (!FWidget.isNull() && (FParent != nullptr || IsTopLevelWindow())) FWidget->setVisible(Value);
  CMVisibleChanged();
}

// True only when this control and every ancestor are visible; a visible button on a hidden panel
// gives false.
bool TControl::Showing() const {
  for (const TControl* c = this; c != nullptr; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  CMEnabledChanged();
}

bool TControl::EffectivelyEnabled() const {
  for (const TControl* c = this; c != nullptr; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::CMEnabledChanged() {
  // For self-painted controls the Qt widget stays enabled; their input is filtered by
  // EffectivelyEnabled in the Handle methods instead.
  if (!HasOwnPainting() && !FWidget.isNull()) FWidget->setEnabled(FEnabled);
  Invalidate();
}

void TControl::SetColor(TColor Value) {
  // Setting any colour, even the current one, stops the control from following its parent's
  // colour.
  FParentColor = false;
  if (Value == FColor) return;
  FColor = Value;
  CMColorChanged();
}

void TControl::SetParentComponent(TComponent* Value) {
  auto* parent = dynamic_cast<TWinControl*>(Value);
  if (Value != nullptr && parent == nullptr)
    throw EInvalidOperation("Control " + Name() + " cannot be placed in " + Value->Name() +
                            ", which is not a windowed control");
  SetParent(parent);
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value && FParent != nullptr) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParentColor || FParent == nullptr) return;
  // An equal colour causes no repaint.
  if (FParent->Color() != FColor) {
    FColor = FParent->Color();
    CMColorChanged();
  }
}

void TControl::CMColorChanged() {
  Invalidate();
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value && FParent != nullptr) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || FParent == nullptr) return;
  // An equal font is skipped, so children that already match are not repainted.
  if (FFont.SameAs(FParent->Font())) return;
  // Assign can fire the font's OnChange; the flag makes FontChanged ignore it, so copying the
  // parent's font does not clear FParentFont.
  FUpdatingFont = true;
  FFont.Assign(&FParent->Font());
  FUpdatingFont = false;
  CMFontChanged();
}

void TControl::FontChanged() {
  if (FUpdatingFont) return;
  // A font of its own: the control no longer follows its parent's.
  FParentFont = false;
  CMFontChanged();
}

void TControl::CMFontChanged() {
  if (!FWidget.isNull() && !HasOwnPainting()) FWidget->setFont(FFont.ToQFont());
  Invalidate();
}

void TControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  CMTextChanged();
}

void TControl::CMTextChanged() {
  Invalidate();
}

void TControl::SetHint(const std::string& Value) {
  FHint = Value;
  // The text is always kept, but Qt gets it as a tooltip only while ShowHint is on.
  if (!FWidget.isNull()) FWidget->setToolTip(FShowHint ? QString::fromStdString(FHint) : QString());
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  // Setting ShowHint directly stops it following the parent's.
  FParentShowHint = false;
  SetHint(FHint);
}

// Only marks the surface stale and schedules a Qt paint; the surface is rebuilt later, in
// WidgetPaintEvent.
void TControl::Invalidate() {
  FNeedsPaint = true;
  if (!FWidget.isNull()) FWidget->update();
}

void TControl::PaintSurface() {
  FNeedsPaint = false;
  if (!HasOwnPainting()) return;
  const int32_t w = ClientWidth(), h = ClientHeight();
  if (w <= 0 || h <= 0) {
    FSurface = QImage();
    return;
  }
  // The image is reallocated only on a size change; otherwise it is reused, and the fill clears it
  // to transparent so that areas PaintWindow leaves untouched show through.
  if (FSurface.width() != w || FSurface.height() != h)
    FSurface = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  FSurface.fill(Qt::transparent);
  ++FPaintCount;
  PaintWindow(FSurface);
}

void TControl::Repaint() {
  // Renders at once, unlike Invalidate, which only marks the surface; a control being destroyed is
  // skipped.
  if (IsDestroying()) return;
  PaintSurface();
  if (!FWidget.isNull()) FWidget->update();
}

void TControl::Update() {
  // repaint forces an immediate Qt paint event, which rebuilds the surface if it is stale.
  if (!FWidget.isNull()) FWidget->repaint();
}

void TControl::WidgetPaintEvent() {
  if (!HasOwnPainting()) return;
  // Also rebuilt when the widget size no longer matches the surface, even if nothing was marked.
  if (FNeedsPaint || FSurface.width() != ClientWidth() || FSurface.height() != ClientHeight())
    GuardedCall([this] { PaintSurface(); });
  if (FSurface.isNull() || FWidget.isNull()) return;
  QPainter p(FWidget.data());
  p.drawImage(0, 0, FSurface);
}

QImage TControl::GrabImage() {
  if (FWidget.isNull()) return QImage();
  return FWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TControl::PaintWindow(QImage& DC) {
  // With clNone nothing is filled and the surface stays transparent.
  if (FColor == clNone) return;
  TCanvas c;
  c.SetHandle(&DC);
  c.Brush().SetColor(FColor);
  c.FillRect(ClientRect());
  c.SetHandle(nullptr);
}

void TControl::HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!EffectivelyEnabled()) return;
  // Records a left press on this control, so that a later release counts as a click only if the
  // press began here.
  if (Button == mbLeft) FLeftPressedInside = true;
  MouseDown(Button, Shift, X, Y);
  // Both handlers run for a double click: first MouseDown, then DblClick.
  if ((Shift & ssDouble) && Button == mbLeft) DblClick();
}

void TControl::HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!EffectivelyEnabled()) return;
  MouseMove(Shift, X, Y);
}

void TControl::HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!EffectivelyEnabled()) return;
  bool clicked = Button == mbLeft && FLeftPressedInside;
  if (Button == mbLeft) FLeftPressedInside = false;
  MouseUp(Button, Shift, X, Y);
  // The release must be inside the client area: with ClientWidth() 80, X = 79 clicks and X = 80
  // does not.
  if (clicked && FClickEvents && X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight())
    Click();
}

void TControl::HandleMouseEnter() {
  CMMouseEnter();
}
void TControl::HandleMouseLeave() {
  CMMouseLeave();
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropInt<TControl>("Left", &TControl::Left, &TControl::SetLeft));
  List.push_back(PropInt<TControl>("Top", &TControl::Top, &TControl::SetTop));
  List.push_back(PropInt<TControl>("Width", &TControl::Width, &TControl::SetWidth));
  List.push_back(PropInt<TControl>("Height", &TControl::Height, &TControl::SetHeight));
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}
TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget) : TControl(AOwner, AWidget) {}

TWinControl::~TWinControl() {
  // Child controls go first, last placed first, so that their widgets are
  // deleted by them and not by Qt with this control's widget.
  while (!FControls.empty()) {
    TControl* child = FControls.back();
    RemoveControl(child);
    // With FParent already null, the child's own SetParent(nullptr) returns at once and does not
    // call back into this half-destroyed control.
    child->FParent = nullptr;
    child->Free();
  }
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError("Control index out of bounds (" + std::to_string(Index) + ")");
  return FControls[static_cast<size_t>(Index)];
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  // Only windowed children join the tab list, at its end; a tab order set before placement is
  // applied now.
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    FTabList.push_back(w);
    if (w->FPendingTabOrder >= 0) {
      int32_t pending = w->FPendingTabOrder;
      // Cleared first; once placed, the position in the parent's tab list is the tab order.
      w->FPendingTabOrder = -1;
      w->SetTabOrder(pending);
    }
  }
}

void TWinControl::RemoveControl(TControl* Control) {
  auto it = std::find(FControls.begin(), FControls.end(), Control);
  if (it != FControls.end()) FControls.erase(it);
  auto t = std::find(FTabList.begin(), FTabList.end(), Control);
  if (t != FTabList.end()) FTabList.erase(t);
}

void TWinControl::SetParent(TWinControl* AParent) {
  // The saved value is put back after detaching, so a pending tab order survives being taken out
  // of a parent.
  int32_t order = FPendingTabOrder;
  TControl::SetParent(AParent);
  if (AParent == nullptr) FPendingTabOrder = order;
}

int32_t TWinControl::TabOrder() const {
  // An unplaced control reports its pending order, which is -1 when none was set.
  if (Parent() == nullptr) return FPendingTabOrder;
  const auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TWinControl::SetTabOrder(int32_t Value) {
  if (Parent() == nullptr) {
    // Applied when the control is placed (a description may set it first).
    FPendingTabOrder = Value;
    return;
  }
  auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // With three other entries, a Value of 10 puts the control last (position 3) and -2 puts it
  // first.
  int32_t pos = std::clamp<int32_t>(Value, 0, static_cast<int32_t>(list.size()));
  list.insert(list.begin() + pos, this);
  // Keep Qt's focus chain in the same order.
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i - 1]->Widget() != nullptr && list[i]->Widget() != nullptr)
      QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
}

void TWinControl::SetTabStop(bool Value) {
  FTabStop = Value;
  // With ClickFocus a click still focuses the widget, but Tab skips it.
  if (Widget() != nullptr) Widget()->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::Focused() const {
  return Widget() != nullptr && Widget()->hasFocus();
}

void TWinControl::SetFocus() {
  if (Widget() != nullptr) Widget()->setFocus(Qt::OtherFocusReason);
}

const TWinControl::TCreateParams& TWinControl::Params() {
  // Computed once and cached; later calls return the first result.
  if (!FParamsDone) {
    FParamsDone = true;
    FParams = TCreateParams{};
    CreateParams(FParams);
  }
  return FParams;
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params.SystemRadioButton = false;
}

void TWinControl::CMColorChanged() {
  TControl::CMColorChanged();
  // Children that follow their parent take the new colour, and windowed children pass it on to
  // their own children.
  for (TControl* c : FControls) c->ParentColorChanged();
}

void TWinControl::CMFontChanged() {
  TControl::CMFontChanged();
  for (TControl* c : FControls) c->ParentFontChanged();
}

// Children are only repainted; their own FEnabled does not change.
void TWinControl::CMEnabledChanged() {
  TControl::CMEnabledChanged();
  // Children look disabled with their parent; let them repaint.
  for (TControl* c : FControls) c->Invalidate();
}

void TWinControl::GetPublishedProperties(TPropList& List) const {
  TControl::GetPublishedProperties(List);
}

// ---------------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
TCustomControl::~TCustomControl() {
  FCanvas.SetHandle(nullptr);
}

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(QImage& DC) {
  // The canvas is locked and bound to the surface only while Paint runs. On an exception both are
  // undone before rethrowing, and the GuardedCall around PaintSurface reports the error.
  FCanvas.Lock();
  FCanvas.SetHandle(&DC);
  try {
    Paint();
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    FCanvas.Unlock();
    throw;
  }
  FCanvas.SetHandle(nullptr);
  FCanvas.Unlock();
}
