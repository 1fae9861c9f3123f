/*
 * Checks a radio button that sends its checked state on a Boolean output pin and forms a group
 * with the other radio buttons under the same parent. TRecorder writes the pin values and the
 * buttons' click and mouse-down events into one shared log, so tests can assert how they
 * interleave. The fixture makes buttons B1 to B3 stacked 20 pixels apart and checks B1 before any
 * link. It then watches each button and clears the log, dropping the values that linking hands
 * over. A parameterised test scans the painted surface for white pixels to find the circle, the
 * dot and the caption at two heights.
 */
#include <gtest/gtest.h>

#include "TForm.h"
#include "TPanel.h"
#include "uMusicControls.h"
#include "ui/UiTestKit.h"

namespace {

// Records, in one log, what the buttons send and the events they fire.
class TRecorder : public TComponent {
 public:
  // FLog refers to a vector the caller owns, so that vector must outlive the recorder; every sink
  // pin of this recorder shares the one FLock.
  TRecorder(TComponent* AOwner, std::vector<std::string>& Log)
      : TComponent(AOwner), FLog(Log), FLock(TOWLock::Create()) {}
  // Destroys the sink pins before the lock and the log reference go.
  ~TRecorder() override { FSinks.clear(); }
  void Watch(TGateRadioButton* Button) {
    std::string name = Button->Name();
    // The callback captures the name at Watch time, so each entry reads like "B2 True" even if the
    // button is renamed later.
    FSinks.push_back(std::make_unique<TOWBoolSinkPin>(this, FLock, [this, name](TOWPin*, bool v) {
      FLog.push_back(name + (v ? " True" : " False"));
    }));
    // Connecting hands the button's current value to the new sink at once, which is why SetUp
    // clears the log after watching.
    Button->OutputPin()->Connect(FSinks.back().get());
  }

 private:
  std::vector<std::string>& FLog;
  IOWLock FLock;
  std::vector<std::unique_ptr<TOWBoolSinkPin>> FSinks;
};

class GateGroup : public ::testing::Test {
 protected:
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  std::vector<std::string> Log;
  // Log is declared before Recorder, so the vector exists when the recorder takes its reference.
  TRecorder* Recorder = new TRecorder(Form.get(), Log);
  TGateRadioButton* B[3] = {};

  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      B[i] = new TGateRadioButton(Form.get());
      B[i]->SetName("B" + std::to_string(i + 1));
      B[i]->SetParent(Form.get());
      B[i]->SetBounds(0, 20 * i, 113, 17);
      std::string n = B[i]->Name();
      B[i]->OnClick = [this, n](TObject*) { Log.push_back("click " + n); };
      B[i]->OnMouseDown = [this, n](TObject*, TMouseButton, TShiftState, int, int) {
        Log.push_back("down " + n);
      };
    }
    // Checking B1 before any link means the first Watch reports "B1 True" rather than a change.
    B[0]->SetChecked(true);  // before any link, as a description loads it
    for (auto* b : B) Recorder->Watch(b);
    Log.clear();
  }
};

// One press logs the old button's False first, then the click, then the new button's True, with
// the mouse-down event last of all.
TEST_F(GateGroup, PressingAButtonSendsTheOldFalseThenClickThenTheNewTrue) {
  uitest::Press(*B[1], 5, 5);
  EXPECT_EQ(Log, (std::vector<std::string>{"B1 False", "click B2", "B2 True", "down B2"}));
  Log.clear();
  uitest::Release(*B[1], 5, 5);
  // Pressing the button that is already checked sends no value and fires no click; only the
  // mouse-down event is logged.
  uitest::Press(*B[1], 5, 5);  // already checked: nothing sent, no click
  EXPECT_EQ(Log, (std::vector<std::string>{"down B2"}));
}

// Right and middle presses check a button too, and checking one unchecks the group's previous
// choice.
TEST_F(GateGroup, AnyMouseButtonChecks) {
  uitest::Press(*B[2], 5, 5, mbRight);
  EXPECT_TRUE(B[2]->Checked());
  uitest::Press(*B[0], 5, 5, mbMiddle);
  EXPECT_TRUE(B[0]->Checked());
  EXPECT_FALSE(B[2]->Checked());
}

// Unchecking the only checked button sends its False and does not pass the check to another
// button.
TEST_F(GateGroup, UncheckingLeavesTheGroupWithoutACheckedButton) {
  B[0]->SetChecked(false);
  EXPECT_EQ(Log, (std::vector<std::string>{"B1 False"}));
  for (auto* b : B) EXPECT_FALSE(b->Checked());
}

// Checking a plain radio button under the same form unchecks B1, whose False is the only entry,
// since the plain button has no pin; checking B3 then unchecks the plain one. A button under a
// panel is checked without touching B3.
TEST_F(GateGroup, APlainRadioButtonWithTheSameParentBelongsToTheGroup) {
  auto* plain = new TRadioButton(Form.get());
  plain->SetParent(Form.get());
  plain->SetChecked(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"B1 False"}));
  B[2]->SetChecked(true);
  EXPECT_FALSE(plain->Checked());
  // A button on another parent is another group.
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  auto* other = new TGateRadioButton(Form.get());
  other->SetParent(panel);
  other->SetChecked(true);
  EXPECT_TRUE(B[2]->Checked());
}

// A second recorder linked later gets each button's current value at once, B1 True and B2 False,
// in its own log.
TEST_F(GateGroup, LinkingHandsOverTheCurrentValue) {
  std::vector<std::string> late;
  TRecorder* second = new TRecorder(Form.get(), late);
  second->Watch(B[0]);
  second->Watch(B[1]);
  EXPECT_EQ(late, (std::vector<std::string>{"B1 True", "B2 False"}));
}

// The button ignores the form's navy: it starts black with a white font, is 113 x 17, unchecked
// with a False pin, publishes OutputPin last and still publishes Checked.
TEST(GateRadioButton, DefaultsAndPublishedOutput) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetColor(clNavy);
  auto* b = new TGateRadioButton(form.get());
  b->SetParent(form.get());
  EXPECT_EQ(b->Color(), clBlack);
  EXPECT_EQ(b->Font().Color(), clWhite);
  EXPECT_FALSE(b->ParentColor());
  EXPECT_FALSE(b->ParentFont());
  EXPECT_EQ(b->Width(), 113);
  EXPECT_EQ(b->Height(), 17);
  EXPECT_FALSE(b->Checked());
  EXPECT_FALSE(b->OutputPin()->Value());
  TPropList props = b->PublishedProperties();
  EXPECT_EQ(props.back().Name, "OutputPin");
  EXPECT_NE(FindProp(props, "Checked"), nullptr);
}

// Expected geometry for one button height; the circle's first column and row are 3 in every case.
struct TRadioCase {
  int Height;
  int CircleLast;  // last column and row of the circle
  int Dot;         // the dot's centre
};

class GateButtonPainting : public ::testing::TestWithParam<TRadioCase> {};

// White pixels in columns below Height count as the circle and the rest as caption. For height 17
// the circle spans 3..13 with the dot at 8; for 20 it spans 3..16 with the dot at 10. The caption
// must start within 4 pixels after Height.
TEST_P(GateButtonPainting, CircleDotAndCaptionSitWhereTheHeightPutsThem) {
  const TRadioCase c = GetParam();
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* b = new TGateRadioButton(form.get());
  b->SetParent(form.get());
  b->SetBounds(0, 0, 113, c.Height);
  b->SetCaption("2000 Hz");
  b->SetChecked(true);
  b->Repaint();
  const uint32_t white = 0xFFFFFF, black = 0;
  // The starting values lie outside every coordinate, so a missing circle or caption fails the
  // bound checks below.
  int minX = 99, maxX = -1, minY = 99, maxY = -1, captionFrom = 999;
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < 113; ++x) {
      if (uitest::SurfacePixel(*b, x, y) != white) continue;
      if (x < c.Height) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      } else {
        captionFrom = std::min(captionFrom, x);
      }
    }
  EXPECT_EQ(minX, 3);
  EXPECT_EQ(minY, 3);
  EXPECT_EQ(maxX, c.CircleLast);
  EXPECT_EQ(maxY, c.CircleLast);
  EXPECT_GE(captionFrom, c.Height);
  EXPECT_LT(captionFrom, c.Height + 4);
  // The dot: 5 pixels across in the button's colour, round.
  for (int d = -2; d <= 2; ++d) {
    EXPECT_EQ(uitest::SurfacePixel(*b, c.Dot + d, c.Dot), black) << d;
    EXPECT_EQ(uitest::SurfacePixel(*b, c.Dot, c.Dot + d), black) << d;
  }
  EXPECT_EQ(uitest::SurfacePixel(*b, c.Dot - 3, c.Dot), white);
  EXPECT_EQ(uitest::SurfacePixel(*b, c.Dot + 2, c.Dot + 2), white);
  // Disabled looks the same; unchecked has no dot; an empty caption draws none.
  QImage checkedImage = b->Surface().copy();
  b->SetEnabled(false);
  b->Repaint();
  EXPECT_EQ(b->Surface(), checkedImage);
  b->SetChecked(false);
  b->SetCaption("");
  b->Repaint();
  // Unchecked, the dot's centre is white like the circle's interior, and the middle row right of
  // the circle stays black when the caption is empty.
  EXPECT_EQ(uitest::SurfacePixel(*b, c.Dot, c.Dot), white);
  for (int x = c.Height; x < 113; ++x) EXPECT_EQ(uitest::SurfacePixel(*b, x, c.Height / 2), black);
}

INSTANTIATE_TEST_SUITE_P(Heights, GateButtonPainting,
                         ::testing::Values(TRadioCase{17, 13, 8}, TRadioCase{20, 16, 10}));

}  // namespace
