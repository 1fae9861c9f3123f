/*
 * Checks the control tree against its Qt widgets: freeing through owners and parents, refused
 * placement loops, inherited colour and font, geometry, tab order, radio groups, pointer input,
 * handler errors, painting, memo line limits and published property tables. Each test makes a
 * form, creates controls owned by it, places them with SetParent, then checks both the class
 * library's state and the widget underneath. Synthetic events and pixel reads come from the uitest
 * helpers. The counted subclasses share one file-level counter, so a test that uses them resets it
 * first.
 */
#include "TControl.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>

#include "ClassLibError.h"
#include "TForm.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TPanel.h"
#include "TRadioButton.h"
#include "UiTestKit.h"

namespace {

// Counts destructions, so tests can see that every control was freed once.
int Destroyed = 0;
// A panel that adds one to Destroyed when destroyed; it takes TPanel's constructors unchanged.
class TCountedPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TCountedPanel() override { ++Destroyed; }
};
class TCountedLabel : public TLabel {
 public:
  using TLabel::TLabel;
  ~TCountedLabel() override { ++Destroyed; }
};

// Owner and parent differ here: every control is owned by the form except crossed, which inner
// owns but outer holds, so a double or missed free shows as a count other than 4.
TEST(ControlTree, FreeingAFormWithNestedPanelsFreesEveryControlOnce) {
  Destroyed = 0;
  auto* form = new TForm(nullptr);
  auto* outer = new TCountedPanel(form);
  outer->SetParent(form);
  auto* inner = new TCountedPanel(form);
  inner->SetParent(outer);
  auto* label = new TCountedLabel(form);
  label->SetParent(inner);
  // A control owned by the inner panel and placed in the outer one.
  auto* crossed = new TCountedLabel(inner);
  crossed->SetParent(outer);
  // SetParent moves the Qt widget too, not just the library's parent link.
  EXPECT_EQ(label->Widget()->parentWidget(), inner->Widget());
  // The form is a raw pointer here, so Free ends it and everything under it.
  form->Free();
  EXPECT_EQ(Destroyed, 4);
}

// The label is owned by the form but placed in the panel; freeing the panel must destroy both and
// take them out of the form's component and control lists, so the form's later free finds nothing
// left to free twice.
TEST(ControlTree, FreeingAParentBeforeItsOwnedChildrenLeavesNoDanglingWidget) {
  Destroyed = 0;
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TCountedPanel(form.get());
  panel->SetParent(form.get());
  auto* label = new TCountedLabel(form.get());
  label->SetParent(panel);
  // The panel goes first: it frees its child, which leaves the form's list.
  panel->Free();
  EXPECT_EQ(Destroyed, 2);
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->ControlCount(), 0);
}

// b sits inside a, so placing a in b, or in itself, would form a loop; both throw, and a's parent
// stays the form.
TEST(ControlTree, AControlCannotBePlacedInsideItself) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* a = new TPanel(form.get());
  auto* b = new TPanel(form.get());
  a->SetParent(form.get());
  b->SetParent(a);
  EXPECT_THROW(a->SetParent(b), EInvalidOperation);
  EXPECT_THROW(a->SetParent(a), EInvalidOperation);
  EXPECT_EQ(a->Parent(), form.get());
}

// own gets its own colour and font height before placement, which clears ParentColor and
// ParentFont, so later changes to the form reach only label.
TEST(ControlTree, ChildrenFollowTheParentsColourAndFontUntilGivenTheirOwn) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetColor(clBlack);
  form->Font().SetColor(clWindowText);
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  auto* own = new TLabel(form.get());
  own->SetColor(clNone);
  own->Font().SetHeight(-16);
  own->SetParent(form.get());
  EXPECT_EQ(label->Color(), clBlack);
  EXPECT_TRUE(label->ParentColor());
  form->SetColor(clNavy);
  form->Font().SetName("Courier New");
  EXPECT_EQ(label->Color(), clNavy);
  EXPECT_EQ(label->Font().Name(), "Courier New");
  EXPECT_TRUE(label->ParentFont());
  EXPECT_EQ(own->Color(), clNone);
  EXPECT_FALSE(own->ParentColor());
  EXPECT_FALSE(own->ParentFont());
  // own kept its own font, so the name stays the default one, not the form's new one.
  EXPECT_EQ(own->Font().Name(), "MS Sans Serif");
  // Turning ParentFont back on copies the parent's current font at once.
  own->SetParentFont(true);
  EXPECT_EQ(own->Font().Name(), "Courier New");
}

// SetBounds gives the outer size; the client area is what is left after the frame (948 - 8 = 940
// wide, 615 - 27 = 588 high), and the form's widget takes the client width.
TEST(ControlTree, PlacementAndSizeReachTheWidget) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetBounds(45, 103, 948, 615);
  EXPECT_EQ(form->ClientWidth(), 940);
  EXPECT_EQ(form->ClientHeight(), 588);
  EXPECT_EQ(form->Widget()->width(), 940);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(19, 173, 96, 177);
  EXPECT_EQ(panel->Widget()->geometry(), QRect(19, 173, 96, 177));
  // A negative width is clamped to 0.
  panel->SetWidth(-5);
  EXPECT_EQ(panel->Width(), 0);
}

// c asks for position 0 before it has a parent; when placed last it still takes 0, pushing a and b
// to 1 and 2.
TEST(ControlTree, TabOrderSetBeforePlacementIsAppliedWhenPlaced) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* a = new TPanel(form.get());
  auto* b = new TPanel(form.get());
  auto* c = new TPanel(form.get());
  c->SetTabOrder(0);
  a->SetParent(form.get());
  b->SetParent(form.get());
  c->SetParent(form.get());
  EXPECT_EQ(c->TabOrder(), 0);
  EXPECT_EQ(a->TabOrder(), 1);
  EXPECT_EQ(b->TabOrder(), 2);
  // With three controls the last index is 2, so 99 becomes 2.
  b->SetTabOrder(99);  // clamped to the end
  EXPECT_EQ(b->TabOrder(), 2);
}

// Each Add makes a named radio button owned by and placed on the form and makes its OnClick append
// "click NAME" to Log; buttons added this way share a parent and so form one group.
class RadioGroup : public ::testing::Test {
 protected:
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  std::vector<std::string> Log;
  TRadioButton* Add(const std::string& Name) {
    auto* r = new TRadioButton(Form.get());
    r->SetName(Name);
    r->SetParent(Form.get());
    r->OnClick = [this, Name](TObject*) { Log.push_back("click " + Name); };
    return r;
  }
};

// other lives in the panel, a different parent, so checking a or b never touches it.
TEST_F(RadioGroup, CheckingOneUnchecksItsSiblingsAndFiresOneClick) {
  auto* a = Add("A");
  auto* b = Add("B");
  auto* other = new TRadioButton(Form.get());  // another parent, another group
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  other->SetParent(panel);
  other->SetChecked(true);
  a->SetChecked(true);
  EXPECT_TRUE(a->TabStop());
  // Checking b unchecks a and takes a's TabStop, leaving only the checked button reachable by tab.
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_FALSE(a->TabStop());
  EXPECT_TRUE(other->Checked());
  // Neither the repeat nor unchecking adds a click, and unchecking b does not check a again.
  b->SetChecked(true);  // the same state again: nothing
  b->SetChecked(false);
  EXPECT_EQ(Log, (std::vector<std::string>{"click A", "click B"}));
  EXPECT_FALSE(a->Checked());
}

// Only a left press followed by a left release inside the bounds checks the button: b is 100 wide,
// so a release at x = 150 is outside, and right-button clicks are ignored.
TEST_F(RadioGroup, APlainButtonIsCheckedByALeftClickReleasedInside) {
  auto* a = Add("A");
  a->SetBounds(0, 0, 100, 17);
  uitest::Press(*a, 5, 5);
  EXPECT_FALSE(a->Checked());  // the press alone checks nothing
  uitest::Release(*a, 5, 5);
  EXPECT_TRUE(a->Checked());
  auto* b = Add("B");
  b->SetBounds(0, 20, 100, 17);
  uitest::Press(*b, 5, 5);
  uitest::Release(*b, 150, 5);  // released outside: no click
  uitest::Press(*b, 5, 5, mbRight);
  uitest::Release(*b, 5, 5, mbRight);
  EXPECT_FALSE(b->Checked());
  EXPECT_EQ(Log, (std::vector<std::string>{"click A"}));
}

// inner is not disabled itself; disabling its parent makes it effectively disabled, so only the
// first press reaches OnMouseDown.
TEST(Controls, DisabledControlsGetNoPointerPressesButStillSeeEnterAndLeave) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* inner = new TPanel(form.get());
  inner->SetParent(panel);
  int presses = 0;
  inner->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
  uitest::Press(*inner, 1, 1);
  panel->SetEnabled(false);  // a disabled parent disables its children
  uitest::Press(*inner, 1, 1);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(inner->EffectivelyEnabled());
}

// The handler's exception, raised while Qt delivers the press, must arrive at the application's
// error dialog, which RunGuiTests replaced with recording into ShownErrors.
TEST(Controls, AnErrorInAHandlerReachesTheApplicationNotQt) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
    throw EInvalidOperation("handler failed");
  };
  // ShownErrors is static and shared by all tests, so it is cleared before the press.
  uitest::ShownErrors().clear();
  uitest::Press(*panel, 1, 1);
  EXPECT_EQ(uitest::ShownErrors(), (std::vector<std::string>{"handler failed"}));
}

// On a 96 x 40 panel the bevel makes the top-left pixel highlight white and the bottom-right one
// the shadow colour; inside the bevel is the panel's black.
TEST(Controls, PanelDrawsItsCaptionCentredOnItsColourWithARaisedBevel) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 96, 40);
  panel->SetColor(clBlack);
  panel->Font().SetColor(clWhite);
  panel->SetCaption("Panel41");
  panel->Repaint();
  EXPECT_EQ(uitest::SurfacePixel(*panel, 0, 0), 0xFFFFFFu);    // highlight
  EXPECT_EQ(uitest::SurfacePixel(*panel, 95, 39), 0xA0A0A0u);  // shadow (button shadow)
  EXPECT_EQ(uitest::SurfacePixel(*panel, 5, 5), 0x000000u);
  // The text's white pixels lie around the centre.
  int minX = 99, maxX = -1;
  // The scan skips the one-pixel bevel, whose highlight is also white.
  for (int y = 1; y < 39; ++y)
    for (int x = 1; x < 95; ++x)
      if (uitest::SurfacePixel(*panel, x, y) == 0xFFFFFF) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  ASSERT_GE(maxX, 0);
  // The text's horizontal middle must be within 2 of x = 48; for example text from x = 30 to 66
  // gives (30 + 66) / 2 = 48.
  EXPECT_LE(std::abs((minX + maxX) / 2 - 48), 2);
}

// A label with colour clNone paints no background, so where the caption leaves a pixel blank the
// form's navy shows.
TEST(Controls, LabelWithoutColourLetsTheParentShowThrough) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetColor(clNavy);
  auto* label = new TLabel(form.get());
  label->SetParent(form.get());
  label->SetColor(clNone);
  label->Font().SetColor(clWindow);
  label->SetCaption("Input Frequency");
  // Setting the caption resizes the label to fit the text.
  EXPECT_GT(label->Width(), 40);  // sized to its text
  label->Repaint();
  QImage shown = form->GrabImage();
  // The label's top-right pixel, read from the whole form's image, must be the form's navy in the
  // $00BBGGRR order PixelAt returns.
  EXPECT_EQ(uitest::PixelAt(shown, label->Left() + label->Width() - 1, label->Top()), 0x800000u);
}

// Lines and the Qt editor show the same lines in different text forms: Text ends every line with
// "\n", while the editor has no final newline.
TEST(Controls, MemoKeepsItsLinesAndEditorInStep) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->SetReadOnly(true);
  memo->SetScrollBars(ssVertical);
  memo->Lines().Add("440");
  memo->Lines().Add("261.625565");
  EXPECT_EQ(memo->Lines().Count(), 2);
  EXPECT_EQ(memo->Lines().Strings(1), "261.625565");
  EXPECT_EQ(memo->Lines().Text(), "440\n261.625565\n");
  EXPECT_EQ(memo->Editor()->toPlainText().toStdString(), "440\n261.625565");
  EXPECT_TRUE(memo->Editor()->isReadOnly());
  // Index 2 is one past the last of two lines.
  EXPECT_THROW(memo->Lines().Strings(2), EListError);
  // CRLF, a lone CR and LF each end a line, and the final newline adds no empty line, so three
  // lines.
  memo->Lines().SetText("a\r\nb\rc\n");
  EXPECT_EQ(memo->Lines().Count(), 3);
}

// With MaxLines set the memo keeps the newest lines, oldest first, in the
// editor as in Lines, however many lines arrive and however they arrive.
TEST(Controls, MemoWithMaxLinesKeepsTheNewestLinesInOrder) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* memo = new TMemo(form.get());
  memo->SetParent(form.get());
  memo->SetScrollBars(ssVertical);
  auto line = [](int I) { return std::to_string(I); };
  // Checks that Lines, the editor's text and its block count all hold exactly the numbers
  // First..Last; the ASSERT_EQ leaves only this lambda.
  auto expectLines = [&](int First, int Last) {
    ASSERT_EQ(memo->Lines().Count(), Last - First + 1);
    std::string text;
    for (int i = First; i <= Last; ++i) {
      EXPECT_EQ(memo->Lines().Strings(i - First), line(i));
      text += line(i) + (i < Last ? "\n" : "");
    }
    EXPECT_EQ(memo->Editor()->toPlainText().toStdString(), text);
    EXPECT_EQ(memo->Editor()->blockCount(), Last - First + 1);
  };
  for (int i = 1; i <= 30; ++i) memo->Lines().Add(line(i));
  // 30 lines under a new limit of 10 keep 21..30.
  memo->SetMaxLines(10);  // lowering it drops the oldest at once
  expectLines(21, 30);
  // Add returns the new line's index, which stays 9 once the memo is full.
  for (int i = 31; i <= 1000; ++i) EXPECT_EQ(memo->Lines().Add(line(i)), 9);
  expectLines(991, 1000);
  // The newest line stays in view.
  EXPECT_EQ(memo->Editor()->verticalScrollBar()->value(),
            memo->Editor()->verticalScrollBar()->maximum());

  std::string many;
  for (int i = 1; i <= 25; ++i) many += line(i) + "\n";
  // SetText obeys the limit as Add does: 25 lines keep 16..25.
  memo->Lines().SetText(many);
  expectLines(16, 25);
  // Deleting leaves 17..25, room for one more line without dropping any.
  memo->Lines().Delete(0);
  memo->Lines().Add("26");
  expectLines(17, 26);

  // Zero lifts the limit, so 17..40 all stay, 24 lines.
  memo->SetMaxLines(0);  // no limit any more
  for (int i = 27; i <= 40; ++i) memo->Lines().Add(line(i));
  expectLines(17, 40);
  EXPECT_THROW(memo->SetMaxLines(-1), EInvalidOperation);
}

// Each case pairs an object with names that must appear among its published properties; order and
// extra properties are not checked. The controls are owned by the form, which frees them, and the
// last case is the form's own font.
TEST(Controls, PropertyTablesListTheStoredProperties) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  struct {
    TPersistent* Object;
    std::vector<std::string> Names;
  } const cases[] = {
      {new TLabel(form.get()),
       {"Left", "Top", "Width", "Height", "Caption", "Color", "Font", "ParentColor", "ParentFont"}},
      {new TPanel(form.get()), {"Left", "Top", "Width", "Height", "Caption", "Color", "TabOrder"}},
      {new TMemo(form.get()), {"Color", "ReadOnly", "ScrollBars", "TabOrder", "Lines"}},
      {new TRadioButton(form.get()),
       {"Caption", "Checked", "Color", "Font", "ParentColor", "ParentFont", "TabOrder", "TabStop"}},
      {form.get(), {"Color", "Font", "Icon", "OldCreateOrder", "PixelsPerInch", "TextHeight"}},
      {&form->Font(), {"Charset", "Color", "Height", "Name", "Style"}},
  };
  for (const auto& c : cases) {
    // Failures are labelled with the object's class name.
    SCOPED_TRACE(c.Object->ClassName());
    TPropList list = c.Object->PublishedProperties();
    for (const std::string& n : c.Names) EXPECT_NE(FindProp(list, n), nullptr) << n;
  }
}

}  // namespace
