// Renders the window's four gain sliders (their sizes, ranges and colours)
// and a group of gate radio buttons into a PNG kept as a test artifact.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "TForm.h"
#include "TLabel.h"
#include "TPanel.h"
#include "uMusicControls.h"
#include "ui/UiTestKit.h"

namespace {

// Each colour triple is border, face and gradient, in the same index order MakeSlider passes to
// the Slide, Thumb, OverThumb and DownThumb setters. Max and Position set the range and the thumb.
struct TSliderLook {
  const char* Name;
  int Left, Top, Width, Height, Max, Position;
  TColor Slide[3], Thumb[3], Over[3], Down[3];
};

// Entry 0 is the one the pixel checks call the tuner. Entry 1 is the only slider the test places
// on the amplification panel, so its Left and Top are relative to that panel.
const TSliderLook Sliders[] = {
    {"ALVisualAmplifier1",
     238,
     174,
     21,
     262,
     40,
     10,
     {clSilver, clNavy, clSkyBlue},
     {clSilver, clNavy, clSkyBlue},
     {clSilver, clRed, clPurple},
     {clWhite, clRed, clPurple}},
    {"ALVisualAmplifier7",
     6,
     44,
     19,
     273,
     30,
     10,
     {cl3DLight, clMaroon, clRed},
     {cl3DLight, clMaroon, clRed},
     {clLime, clMaroon, clFuchsia},
     {clBlue, clMaroon, clFuchsia}},
    {"ALVisualAmplifier197",
     347,
     257,
     21,
     139,
     10,
     3,
     {clMoneyGreen, clGreen, clLime},
     {clMoneyGreen, clGreen, clLime},
     {clSilver, clRed, clPurple},
     {clWhite, clRed, clPurple}},
    {"ALVisualAmplifier198",
     401,
     257,
     21,
     139,
     10,
     6,
     {cl3DLight, clYellow, clRed},
     {cl3DLight, clRed, clYellow},
     {clSilver, clRed, clPurple},
     {clWhite, clRed, clPurple}},
};

// Every setter runs in the order TrackBarProperties lists its property, with the colours first and
// Position before Max. The slider therefore ends in the state loading a description would give,
// and only the table varies between sliders.
TALVisualAmplifier* MakeSlider(TForm* Form, TWinControl* Parent, const TSliderLook& L) {
  auto* s = new TALVisualAmplifier(Form);
  s->SetName(L.Name);
  s->SetParent(Parent);
  s->SetBounds(L.Left, L.Top, L.Width, L.Height);
  // Applied in the stored order of a description.
  s->SetBackColor(clBlack);
  s->SetTickColor(27293);
  s->SetDisabledTickColor(clSilver);
  s->SetSlideBorderColor(L.Slide[0]);
  s->SetSlideFaceColor(L.Slide[1]);
  s->SetSlideGradColor(L.Slide[2]);
  s->SetDisabledSlideBorderColor(12500670);
  s->SetDisabledSlideFaceColor(14211288);
  s->SetDisabledSlideGradColor(15263976);
  s->SetDisabledThumbBorderColor(11908533);
  s->SetDisabledThumbFaceColor(15395562);
  s->SetDisabledThumbGradColor(13619151);
  s->SetThumbBorderColor(L.Thumb[0]);
  s->SetThumbFaceColor(L.Thumb[1]);
  s->SetThumbGradColor(L.Thumb[2]);
  s->SetOverThumbBorderColor(L.Over[0]);
  s->SetOverThumbFaceColor(L.Over[1]);
  s->SetOverThumbGradColor(L.Over[2]);
  s->SetDownThumbBorderColor(L.Down[0]);
  s->SetDownThumbFaceColor(L.Down[1]);
  s->SetDownThumbGradColor(L.Down[2]);
  s->SetSmoothCorners(true);
  s->SetColorScheme(csCustom);
  s->SetPosition(L.Position);
  s->SetMax(L.Max);
  s->SetTickStyle(tsNone);
  // The slider is vertical, so the thumb moves along Y. The check below compares ThumbPos 192 with
  // the pixel at Top + 193.
  s->SetOrientation(trVertical);
  return s;
}

TEST(MainControls, ScreenshotOfTheFourSlidersAndARadioGroup) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  // Controls placed directly on the form use coordinates relative to it. The noise panel at 19,
  // 357 is the base the radio button pixel checks add their offsets to.
  form->SetBounds(45, 103, 500, 615);
  form->SetColor(clBlack);
  auto* amplification = new TPanel(form.get());
  amplification->SetParent(form.get());
  amplification->SetBounds(126, 173, 70, 370);
  amplification->SetColor(clBlack);
  auto* noise = new TPanel(form.get());
  noise->SetParent(form.get());
  noise->SetBounds(19, 357, 96, 186);
  noise->SetColor(clBlack);
  auto* title = new TLabel(form.get());
  title->SetParent(noise);
  title->SetBounds(7, 8, 79, 13);
  title->SetColor(clBlack);
  title->Font().SetColor(clWhite);
  title->SetCaption("Noise Reduction");

  TALVisualAmplifier* made[4];
  // Slider 1 goes onto the amplification panel and the others onto the form. The final Parent
  // check confirms this placement.
  for (int i = 0; i < 4; ++i)
    made[i] = MakeSlider(form.get(), i == 1 ? static_cast<TWinControl*>(amplification) : form.get(),
                         Sliders[i]);
  const char* captions[] = {"1000 Hz", "1500 Hz", "2000 Hz", "4000 Hz", "Off"};
  TGateRadioButton* buttons[5];
  for (int i = 0; i < 5; ++i) {
    buttons[i] = new TGateRadioButton(form.get());
    buttons[i]->SetParent(noise);
    // The buttons are stacked 19 pixels apart from y = 33 inside the noise panel. Button 2
    // therefore has its top at 33 + 2 * 19 = 71.
    buttons[i]->SetBounds(6, 33 + 19 * i, 70, 17);
    buttons[i]->SetCaption(captions[i]);
  }
  // Only "2000 Hz" is checked, and the dot and circle checks below look at its position.
  buttons[2]->SetChecked(true);

  // The form is shown so GrabImage can capture it, then hidden once the image is taken.
  form->Show();
  QImage shot = form->GrabImage();
  form->Hide();
  // The width equality confirms the grab covers the client area, which is the frame the pixel
  // coordinates below are measured in.
  ASSERT_EQ(shot.width(), form->ClientWidth());
  QString path = QDir(uitest::ArtifactDir()).filePath("main_controls.png");
  ASSERT_TRUE(shot.save(path, "PNG"));
  // The file must exceed 1000 bytes, which rules out an empty or nearly empty PNG.
  EXPECT_GT(QFileInfo(path).size(), 1000);

  // Spot checks on the composed window: the tuner slider's groove border and
  // face, its thumb at position 10 of 40, and the checked button's dot.
  const TSliderLook& tuner = Sliders[0];
  auto at = [&](int X, int Y) { return uitest::PixelAt(shot, X, Y); };
  // All three checks sample row Top + 100 of the 21-pixel-wide tuner. Column 8 is the groove
  // border, column 9 the first gradient line and column 2 the background beside the groove.
  EXPECT_EQ(at(tuner.Left + 8, tuner.Top + 100), 0xC0C0C0u);  // clSilver border
  EXPECT_EQ(at(tuner.Left + 9, tuner.Top + 100), 0x962821u);  // navy toward sky blue, line 1 of 5
  EXPECT_EQ(at(tuner.Left + 2, tuner.Top + 100), 0x000000u);  // black background
  // The slider reports position 10 of 40 on its 262-pixel height as 192. The pixel one row lower,
  // at Top + 193, is the thumb's border.
  EXPECT_EQ(made[0]->ThumbPos(), 192);
  EXPECT_EQ(at(tuner.Left + 4, tuner.Top + 193), 0xC0C0C0u);    // thumb border
  // The point is panel left 19 plus button left 6 plus 8 across, and panel top 357 plus 33 plus
  // two 19-pixel steps plus 8 down, which is 33, 436. The circle check moves to 4 across on the
  // same row.
  EXPECT_EQ(at(19 + 6 + 8, 357 + 33 + 2 * 19 + 8), 0x000000u);  // the dot
  EXPECT_EQ(at(19 + 6 + 4, 357 + 33 + 2 * 19 + 8), 0xFFFFFFu);  // the circle
  EXPECT_EQ(made[1]->Parent(), amplification);
}

}  // namespace
