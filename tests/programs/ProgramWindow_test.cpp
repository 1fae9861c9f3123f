// The window of each program as the user first sees it: created from the
// description compiled into the program (with the chart and the icon), on the
// device test backend, shown on the offscreen platform. Every control of the
// window sits at its place with its size, caption, colours and start state;
// the chart is decoded and drawn; a screenshot of each window is saved as a
// test artifact ($OVT_ARTIFACTS).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TALASIOAudioDevice.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TBitmap.h"
#include "TColor.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TOWPins.h"
#include "TPanel.h"
#include "TRadioButton.h"
#include "uMainForm6_serial_PP2.h"
#include "uMusicControls.h"

extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;
extern const char EmbeddedMainFormSerialAsio[];
extern const std::size_t EmbeddedMainFormSerialAsioSize;

namespace {

struct TBuildCase {
  const char* Program;
  const char* Text;
  std::size_t Size;
  bool Asio;
};

void PrintTo(const TBuildCase& C, std::ostream* Out) {
  *Out << C.Program;
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One control of the window: where it is and what it shows at start.
struct TControlCase {
  const char* Name;
  const char* Parent;  // "MainForm" for the window
  int Left, Top, Width, Height;
  const char* Caption;  // nullptr: not checked (sliders, memo, image)
  TColor FontColor;     // clNone: not checked
  int Checked;          // -1: not a radio button
};

constexpr TColor W = clWhite;
constexpr TColor N = clNone;

// The first build's window; the second build's differences follow.
const TControlCase Controls[] = {
    {"Label9", "MainForm", 265, 35, 45, 20, "Mode", W, -1},
    {"GateRadioButton1", "MainForm", 265, 67, 113, 17, "Instrument", W, 1},
    {"GateRadioButton12", "MainForm", 265, 84, 66, 17, "From File", W, 0},
    {"Label193", "MainForm", 331, 83, 145, 13, "( .wav 16 Bit Stereo 11025 Hz)", W, -1},
    {"Panel41", "MainForm", 19, 173, 96, 177, "Panel41", N, -1},
    {"Label285", "Panel41", 7, 7, 54, 13, "Input Delay", clWindow, -1},
    {"GateRadioButton3", "Panel41", 12, 33, 52, 17, "Zero", W, 1},
    {"GateRadioButton4", "Panel41", 12, 51, 53, 17, "50 ms", W, 0},
    {"GateRadioButton5", "Panel41", 12, 69, 58, 17, "100 ms", W, 0},
    {"GateRadioButton6", "Panel41", 12, 87, 69, 17, "150 ms", W, 0},
    {"Panel42", "MainForm", 19, 357, 96, 186, "", N, -1},
    {"Label6", "Panel42", 7, 8, 79, 13, "Noise Reduction", W, -1},
    {"GateRadioButton8", "Panel42", 6, 33, 66, 17, "1000 Hz", W, 0},
    {"GateRadioButton10", "Panel42", 6, 52, 64, 17, "1500 Hz", W, 0},
    {"GateRadioButton9", "Panel42", 6, 71, 63, 17, "2000 Hz", W, 1},
    {"GateRadioButton11", "Panel42", 6, 90, 61, 17, "4000 Hz", W, 0},
    {"GateRadioButton7", "Panel42", 6, 109, 67, 17, "Off", W, 0},
    {"Panel43", "MainForm", 126, 173, 70, 370, "Panel43", N, -1},
    {"Label175", "Panel43", 5, 5, 24, 13, "Input", W, -1},
    {"Label176", "Panel43", 19, 17, 44, 13, "Label176", clWindowText, -1},
    {"Label181", "Panel43", 5, 23, 59, 13, "Amplification", W, -1},
    {"Label194", "Panel43", 52, 43, 6, 13, "3", W, -1},
    {"Label187", "Panel43", 52, 220, 6, 13, "1", W, -1},
    {"Label188", "Panel43", 52, 305, 6, 13, "0", W, -1},
    {"ALVisualAmplifier7", "Panel43", 6, 44, 19, 273, nullptr, N, -1},
    {"GateRadioButton14", "Panel43", 6, 323, 58, 17, "On", W, 0},
    {"GateRadioButton13", "Panel43", 6, 342, 59, 17, "Off (1)", W, 1},
    {"ALVisualAmplifier1", "MainForm", 238, 174, 21, 262, nullptr, N, -1},
    {"Label53", "MainForm", 205, 442, 93, 13, "Tuner Input Volume", clWindow, -1},
    {"Label10", "MainForm", 367, 236, 33, 20, "MIX", W, -1},
    {"ALVisualAmplifier197", "MainForm", 347, 257, 21, 139, nullptr, N, -1},
    {"Label11", "MainForm", 338, 404, 35, 13, "Original", W, -1},
    {"ALVisualAmplifier198", "MainForm", 401, 257, 21, 139, nullptr, N, -1},
    {"Label103", "MainForm", 391, 404, 50, 13, "Processed", W, -1},
    {"Panel44", "MainForm", 203, 465, 284, 78, "Panel44", N, -1},
    {"Label199", "Panel44", 12, 7, 81, 13, "Frequency Cutoff", W, -1},
    {"GateRadioButton16", "Panel44", 33, 34, 28, 17, "", W, 1},
    {"GateRadioButton17", "Panel44", 96, 34, 28, 17, "", W, 0},
    {"GateRadioButton15", "Panel44", 160, 34, 28, 17, "", W, 0},
    {"GateRadioButton18", "Panel44", 219, 34, 28, 17, "", W, 0},
    {"Label200", "Panel44", 32, 56, 26, 13, "None", W, -1},
    {"Label205", "Panel44", 81, 56, 56, 13, "160 Hz (E3)", W, -1},
    {"Label206", "Panel44", 149, 56, 57, 13, "300 Hz (D4)", W, -1},
    {"Label217", "Panel44", 216, 56, 56, 13, "500 Hz (B4)", W, -1},
    {"Memo1", "MainForm", 554, 174, 110, 163, nullptr, N, -1},
    {"Label13", "MainForm", 554, 338, 77, 13, "Input Frequency", clWindow, -1},
    {"Image2", "MainForm", 705, 172, 217, 376, nullptr, N, -1},
};

TControlCase ForBuild(TControlCase C, bool Asio) {
  if (!Asio) return C;
  const std::string name = C.Name;
  if (name == "Label9") {
    C.Left = 266;
    C.Top = 38;
  } else if (name == "Label193") {
    C.Caption = "( .wav 16 Bit Stereo 44100 Hz)";
  } else if (name == "GateRadioButton5") {
    C.Caption = "75 ms";
  } else if (name == "GateRadioButton6") {
    C.Caption = "100 ms";
  }
  return C;
}

struct TSliderCase {
  const char* Name;
  int Min, Max, Position;
};

const TSliderCase Sliders[] = {
    {"ALVisualAmplifier1", 0, 40, 10},
    {"ALVisualAmplifier7", 0, 30, 10},
    {"ALVisualAmplifier197", 0, 10, 3},
    {"ALVisualAmplifier198", 0, 10, 6},
};

class ProgramWindow : public ::testing::TestWithParam<TBuildCase> {
 protected:
  void SetUp() override {
    FSystem = TALTestAudioSystem::Install();
    FSystem->AddDevice({"Card", 2, 2, {11025, 44100}, 11025, true, true});
    FForm = CreateMainForm(Application, std::string(GetParam().Text, GetParam().Size));
    FForm->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    if (FForm != nullptr) FForm->Free();
    TALTestAudioSystem::Uninstall();
  }

  TControl* Control(const char* Name) {
    return dynamic_cast<TControl*>(FForm->FindComponent(Name));
  }

  // The window's client area as the screen shows it.
  QImage Screenshot() {
    return FForm->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  std::shared_ptr<TALTestAudioSystem> FSystem;
  TMainForm* FForm = nullptr;
};

TEST_P(ProgramWindow, WindowHasItsStoredFrameColourIconAndAnEmptyCaption) {
  const bool asio = GetParam().Asio;
  EXPECT_EQ(FForm->Left(), asio ? 55 : 45);
  EXPECT_EQ(FForm->Top(), asio ? 112 : 103);
  EXPECT_EQ(FForm->Width(), 948);
  EXPECT_EQ(FForm->Height(), asio ? 618 : 615);
  EXPECT_EQ(FForm->Color(), clBlack);
  EXPECT_EQ(FForm->Caption(), "");
  EXPECT_EQ(FForm->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(FForm->Font().Height(), -11);

  ASSERT_FALSE(FForm->Icon().Empty());
  std::vector<int32_t> sizes = FForm->Icon().Sizes();
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int32_t>{16, 32, 48, 64}));
  EXPECT_TRUE(FForm->Icon().Bytes() == ReadFile(OVT_SOURCE_DIR "/assets/Overtoner.ico"))
      << "the window's icon is not the committed one";
  EXPECT_FALSE(FForm->Widget()->windowIcon().isNull());
}

TEST_P(ProgramWindow, EveryControlSitsAtItsPlaceWithItsCaptionColourAndState) {
  for (const TControlCase& stored : Controls) {
    const TControlCase c = ForBuild(stored, GetParam().Asio);
    SCOPED_TRACE(c.Name);
    TControl* control = Control(c.Name);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), c.Parent);
    EXPECT_EQ(control->Left(), c.Left);
    EXPECT_EQ(control->Top(), c.Top);
    auto* label = dynamic_cast<TLabel*>(control);
    if (label != nullptr && label->AutoSize()) {
      // An auto-sized label fits its text in the font that stands in for
      // "MS Sans Serif" here, whose letters are a little narrower or wider
      // than the ones the stored sizes were measured with.
      EXPECT_GE(control->Width(), c.Width * 8 / 10);
      EXPECT_LE(control->Width(), c.Width * 13 / 10 + 4);
      EXPECT_NEAR(control->Height(), c.Height, 3);
    } else {
      EXPECT_EQ(control->Width(), c.Width);
      EXPECT_EQ(control->Height(), c.Height);
    }
    // What the screen shows: the widget in its parent's widget, visible.
    ASSERT_NE(control->Widget(), nullptr);
    EXPECT_EQ(control->Widget()->geometry(),
              QRect(control->Left(), control->Top(), control->Width(), control->Height()));
    EXPECT_EQ(control->Widget()->parentWidget(), control->Parent()->Widget());
    EXPECT_TRUE(control->Widget()->isVisible());
    if (c.Caption != nullptr) {
      EXPECT_EQ(control->Caption(), c.Caption);
    }
    if (c.FontColor != clNone) {
      EXPECT_EQ(control->Font().Color(), c.FontColor);
    }
    if (c.Checked >= 0) {
      auto* radio = dynamic_cast<TRadioButton*>(control);
      ASSERT_NE(radio, nullptr);
      EXPECT_EQ(radio->Checked(), c.Checked == 1);
    }
    if (dynamic_cast<TPanel*>(control) != nullptr) {
      EXPECT_EQ(control->Color(), clBlack);
    }
  }
  // The group titles are bold and larger.
  for (const char* title : {"Label9", "Label10"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(Control(title)->Font().Height(), -16);
    EXPECT_TRUE(Control(title)->Font().Style() & fsBold);
  }
  // Labels in the window's colour on the window have no background of
  // their own.
  for (const char* label : {"Label53", "Label13"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Control(label)->Color(), clNone);
  }
}

TEST_P(ProgramWindow, SlidersFrequencyListAndChartStartAsStored) {
  for (const TSliderCase& s : Sliders) {
    SCOPED_TRACE(s.Name);
    auto* slider = dynamic_cast<TALVisualAmplifier*>(FForm->FindComponent(s.Name));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->Min(), s.Min);
    EXPECT_EQ(slider->Max(), s.Max);
    EXPECT_EQ(slider->Position(), s.Position);
  }

  ASSERT_NE(FForm->Memo1, nullptr);
  EXPECT_EQ(FForm->Memo1->Lines().Count(), 0);
  EXPECT_TRUE(FForm->Memo1->ReadOnly());
  EXPECT_EQ(FForm->Memo1->Color(), clMenuHighlight);

  ASSERT_NE(FForm->Image2, nullptr);
  TPicture& picture = FForm->Image2->Picture();
  auto* jpeg = dynamic_cast<TJPEGImage*>(picture.Graphic());
  ASSERT_NE(jpeg, nullptr) << "Image2 holds no JPEG picture";
  EXPECT_EQ(picture.Width(), 212);
  EXPECT_EQ(picture.Height(), 370);
  // The description holds the chart that tools/make_assets made.
  EXPECT_TRUE(jpeg->Bytes() == ReadFile(OVT_SOURCE_DIR "/assets/chart.jpg"))
      << "Image2's picture is not the committed chart";
}

TEST_P(ProgramWindow, ScreenshotShowsTheChartAndTheFourSliders) {
  const QImage shot = Screenshot();
  ASSERT_EQ(shot.width(), 940);  // the client area of a 948-pixel-wide window
  const std::string artifacts = std::getenv("OVT_ARTIFACTS") ? std::getenv("OVT_ARTIFACTS") : "";
  if (!artifacts.empty()) {
    QDir().mkpath(QString::fromStdString(artifacts));
    const std::string path = artifacts + "/" + GetParam().Program + "_window.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
  }

  // The chart is drawn unscaled at the image control's top left.
  ASSERT_NE(FForm->Image2->Picture().Graphic(), nullptr) << "Image2 holds no picture";
  const QImage chart =
      FForm->Image2->Picture().Graphic()->ToImage().convertToFormat(QImage::Format_RGB32);
  double difference = 0;
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < chart.width(); ++x) {
      const QRgb a = shot.pixel(705 + x, 172 + y), b = chart.pixel(x, y);
      difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b));
    }
  EXPECT_LT(difference / (chart.width() * chart.height() * 3), 2.0);

  // Each slider paints its groove and thumb over the black ground.
  for (const TSliderCase& s : Sliders) {
    SCOPED_TRACE(s.Name);
    TControl* slider = Control(s.Name);
    const QPoint origin = slider->Widget()->mapTo(FForm->Widget(), QPoint(0, 0));
    int painted = 0;
    for (int y = 0; y < slider->Height(); ++y)
      for (int x = 0; x < slider->Width(); ++x)
        if ((shot.pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF) != 0) ++painted;
    EXPECT_GT(painted, slider->Width() * slider->Height() / 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, ProgramWindow,
                         ::testing::Values(TBuildCase{"Overtoner7_serial", EmbeddedMainFormSerial,
                                                      EmbeddedMainFormSerialSize, false},
                                           TBuildCase{"Overtoner7_serial_asio",
                                                      EmbeddedMainFormSerialAsio,
                                                      EmbeddedMainFormSerialAsioSize, true}),
                         [](const ::testing::TestParamInfo<TBuildCase>& Info) {
                           return std::string(Info.param.Asio ? "Asio" : "Serial");
                         });

}  // namespace

namespace {

// The second build's duplex device plays the network's output on both of its
// output channels (both are fed from the output low-pass).
TEST(ProgramAudio, SecondBuildPlaysTheNetworkOnBothOutputChannels) {
  auto system = TALTestAudioSystem::Install();
  system->AddDevice({"Card", 2, 2, {44100}, 44100, true, true});
  TMainForm* form = CreateMainForm(
      Application, std::string(EmbeddedMainFormSerialAsio, EmbeddedMainFormSerialAsioSize));
  auto* device = dynamic_cast<TALASIOAudioDevice*>(form->FindComponent("ALASIOAudioDevice1"));
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->InputPins()->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("device input pin " + std::to_string(i));
    EXPECT_TRUE(device->InputPins()->Pins(i)->IsConnected());
  }
  std::shared_ptr<TALTestStreamPort> port = system->WaitForStream();
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->OutputChannels(), 2u);
  const uint32_t in = port->InputChannels();
  double energy[2] = {0, 0};
  uint64_t phase = 0;
  // 120 periods from the first that carries sound: the network runs on the
  // device's thread and may take a while to start on a busy machine (or in
  // the thread build), so the wait for it is generous.
  int counted = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counted < 120 && std::chrono::steady_clock::now() < deadline) {
    std::vector<float> input(1024 * in);
    for (uint32_t f = 0; f < 1024; ++f, ++phase)
      for (uint32_t c = 0; c < in; ++c)
        input[f * in + c] = static_cast<float>(0.1 * std::sin(2 * M_PI * 330.0 * phase / 44100));
    const std::vector<float> out = port->Process(input, 1024);
    bool sound = counted > 0;
    for (float v : out) sound = sound || v != 0.0f;
    if (sound) {
      ++counted;
      for (uint32_t f = 0; f < 1024; ++f)
        for (int c = 0; c < 2; ++c) energy[c] += double(out[f * 2 + c]) * out[f * 2 + c];
    }
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  form->Free();
  TALTestAudioSystem::Uninstall();
  EXPECT_GT(energy[0], 1.0) << "nothing on output channel 0";
  EXPECT_GT(energy[1], 1.0) << "nothing on output channel 1";
  EXPECT_NEAR(energy[1], energy[0], energy[0] * 0.05) << "the two channels differ";
}

}  // namespace
