/*
 * Checks that the gain slider's position sets the coefficient of the amplifier stage it carries,
 * using a test source linked through the slider into a test sink. Each test gets a form that owns
 * the source, the slider and the sink. SetUp parents the slider, links source to input and output
 * to sink, and starts a wave. Pass then sends one two-sample buffer and reads back what the sink
 * received last, so the gain shows as scaling of 100 and -200. The tests cover defaults, position
 * and limit changes, dragging, disabling, the enable pin and the order of the published
 * properties.
 */
#include <gtest/gtest.h>

#include "TForm.h"
#include "audio/ALStageTestKit.h"
#include "uMusicControls.h"
#include "ui/UiTestKit.h"

using namespace stagekit;

namespace {

// A Boolean source to drive an enable pin.
class TBoolDriver : public TComponent {
 public:
  // Lock is declared before Pin, so it is already built when the pin is created with it.
  explicit TBoolDriver(TComponent* AOwner)
      : TComponent(AOwner),
        Lock(TOWLock::Create()),
        Pin(std::make_unique<TOWBoolSourcePin>(this, Lock)) {}
  // Releases the pin first, while Lock and the component around it are still whole.
  ~TBoolDriver() override { Pin.reset(); }
  IOWLock Lock;
  std::unique_ptr<TOWBoolSourcePin> Pin;
};

class GainSlider : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so Form exists before the three components below take
  // it as their owner.
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TTestSource* Source = new TTestSource(Form.get());
  TALVisualAmplifier* Slider = new TALVisualAmplifier(Form.get());
  TTestSink* Sink = new TTestSink(Form.get());

  void SetUp() override {
    Slider->SetParent(Form.get());
    Source->Pin->Connect(Slider->InputPin());
    Slider->OutputPin()->Connect(Sink->Pin.get());
    Source->StartWave(Pcm(11025, 1, 16));
  }
  // The samples that come out for one buffer of 100, -200.
  std::vector<int32_t> Pass() {
    Source->Send(MakeBuffer(11025, 16, 1, {100, -200}));
    // Reads only the sink's most recent buffer, so this relies on Send having delivered one.
    return Samples(*Sink->Buffers.back());
  }
};

// The track bar reports position 0, yet the stage starts at coefficient 1.0, so {100, -200} comes
// out unchanged until the position is set.
TEST_F(GainSlider, NewSliderShowsZeroButPassesAtUnitGainUntilMoved) {
  EXPECT_EQ(Slider->Position(), 0);
  EXPECT_EQ(Slider->ColorScheme(), csDesert);
  EXPECT_EQ(Slider->BackColor(), clBlack);
  EXPECT_EQ(Slider->Amplifier()->Coefficient(), 1.0);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{100, -200}));
  // The pins are the slider's own in the network's paths.
  EXPECT_EQ(Slider->InputPin()->OwnerComponent(), Slider);
  EXPECT_EQ(Slider->OutputPin()->OwnerComponent(), Slider);
  EXPECT_EQ(Slider->EnablePin()->OwnerComponent(), Slider);
}

// Position 3 triples the samples (100 to 300, -200 to -600). Lowering Max to 2 pulls position 3
// down to 2, and the coefficient follows to 2.0 with no SetPosition call. With Min at -5, position
// -3 gives 0.0 rather than a negative gain.
TEST_F(GainSlider, EveryPositionChangeSetsTheGain) {
  Slider->SetPosition(0);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{0, 0}));
  Slider->SetPosition(3);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{300, -600}));
  Slider->SetMax(2);  // a limit that moves the position
  EXPECT_EQ(Slider->Amplifier()->Coefficient(), 2.0);
  Slider->SetMin(-5);
  Slider->SetPosition(-3);  // negative positions silence
  EXPECT_EQ(Slider->Amplifier()->Coefficient(), 0.0);
}

// Pressing on the thumb's centre and moving above the top clamps the position to Max (40). Moving
// far below the bottom gives coefficient 1.0 because this bar's bottom end maps to position 1, as
// the track bar's vertical drag test shows for a 21 x 262 bar.
TEST_F(GainSlider, DraggedToTheTopOfTheTunerSliderGivesGainForty) {
  Slider->SetBounds(238, 174, 21, 262);
  Slider->SetOrientation(trVertical);
  Slider->SetMax(40);
  Slider->Repaint();
  const TRect t = Slider->ThumbRect();
  uitest::Press(*Slider, 10, (t.Top + t.Bottom) / 2);
  uitest::Move(*Slider, 10, -50, Qt::LeftButton);
  EXPECT_EQ(Slider->Position(), 40);
  EXPECT_EQ(Slider->Amplifier()->Coefficient(), 40.0);
  uitest::Move(*Slider, 10, 400, Qt::LeftButton);
  EXPECT_EQ(Slider->Amplifier()->Coefficient(), 1.0);
}

// Disabling keeps position 5 but the stage reports disabled and passes samples unchanged; enabling
// again applies the kept gain of 5.
TEST_F(GainSlider, DisabledSliderPassesAtUnitGainAndLooksDisabled) {
  Slider->SetPosition(5);
  Slider->SetEnabled(false);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{100, -200}));
  EXPECT_FALSE(Slider->Amplifier()->Enabled());
  EXPECT_EQ(uitest::SurfacePixel(*Slider, 80, 10), 0xBEBEBEu);  // groove border
  Slider->SetEnabled(true);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{500, -1000}));
}

// A False on the enable pin turns off only the amplifier: the control stays enabled, and position
// changes made meanwhile still set the gain (2 gives 200, -400 once the pin goes True).
TEST_F(GainSlider, EnablePinSwitchesOnlyTheStage) {
  auto* driver = new TBoolDriver(Form.get());
  driver->Pin->Connect(Slider->EnablePin());  // hands over False at once
  Slider->SetPosition(4);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{100, -200}));
  EXPECT_TRUE(Slider->Enabled());  // the control keeps its look and pointer
  Slider->SetPosition(2);          // still sets the gain used once enabled
  driver->Pin->SetValue(true);
  EXPECT_EQ(Pass(), (std::vector<int32_t>{200, -400}));
}

// The three pins are the last published properties, after those the slider shares with the track
// bar; the last entry's accessor yields the very pin EnablePin returns.
TEST_F(GainSlider, PublishesThePinsAfterTheTrackBarProperties) {
  TPropList list = Slider->PublishedProperties();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[list.size() - 3].Name, "InputPin");
  EXPECT_EQ(list[list.size() - 2].Name, "OutputPin");
  EXPECT_EQ(list[list.size() - 1].Name, "EnablePin");
  EXPECT_EQ(list[list.size() - 1].Object(*Slider), Slider->EnablePin());
}

}  // namespace
