// The main window's own code: the frequency handler, its number format, its
// method table and its construction from a description.
#include "uMainForm6_serial_PP2.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "MainFormDescriptions.h"
#include "NetworkTestKit.h"
#include "TALAudioBuffer.h"
#include "TComponentLoader.h"
#include "TMemo.h"
#include "uKeyFoundry.h"

using namespace nettest;

namespace {

TEST(FormatFloatGeneralTest, WritesTheShortestFormOfFifteenDigits) {
  struct TCase {
    double Value;
    const char* Separator;
    const char* Text;
  } cases[] = {
      {440.0, ".", "440"},
      {261.625565, ".", "261.625565"},
      {261.625565, ",", "261,625565"},
      {0.0, ".", "0"},
      {-82.5, ".", "-82.5"},
      // Rounded to 15 significant digits, trailing zeros dropped.
      {1.0 / 3.0, ".", "0.333333333333333"},
      {2.0 / 3.0, ",", "0,666666666666667"},
      {123456.7890123456789, ".", "123456.789012346"},
      {0.1 + 0.2, ".", "0.3"},
      // Far outside note frequencies the exponent form takes over.
      {1e20, ".", "1E20"},
      {1.5e-7, ",", "1,5E-7"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormatFloatGeneral(c.Value, c.Separator), c.Text) << c.Text;
  EXPECT_EQ(FormatFloatGeneral(std::numeric_limits<double>::quiet_NaN(), "."), "NAN");
  EXPECT_EQ(FormatFloatGeneral(-std::numeric_limits<double>::infinity(), "."), "-INF");
}

class MainFormHandlerTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    LoadWindow(TBuild::Serial);
    Separator = SystemDecimalSeparator();
  }
  std::string Lines() { return Window->Memo1->Lines().Text(); }
  std::string Separator;
};

TEST_F(MainFormHandlerTest, CaptionFollowsEveryCallAndTheListEveryNonZeroNumber) {
  Window->PianoKeys1FreqDetect(nullptr, 0.0);
  EXPECT_EQ(Window->Caption(), "0");
  EXPECT_EQ(Window->Memo1->Lines().Count(), 0);

  Window->PianoKeys1FreqDetect(nullptr, 440.0);
  Window->PianoKeys1FreqDetect(nullptr, 440.0);  // repeats are listed again
  Window->PianoKeys1FreqDetect(nullptr, 0.0);
  Window->PianoKeys1FreqDetect(nullptr, 261.625565);
  EXPECT_EQ(Window->Caption(), "261" + Separator + "625565");
  ASSERT_EQ(Window->Memo1->Lines().Count(), 3);
  EXPECT_EQ(Lines(), "440\n440\n261" + Separator + "625565\n");

  // A value that is not a number is shown but never listed.
  Window->PianoKeys1FreqDetect(nullptr, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Window->Caption(), "NAN");
  EXPECT_EQ(Window->Memo1->Lines().Count(), 3);
}

// The list keeps the newest FrequencyListLines frequencies, oldest first; the
// caption shows the newest.
TEST_F(MainFormHandlerTest, TheListKeepsOnlyTheNewestLines) {
  ASSERT_EQ(Window->Memo1->MaxLines(), FrequencyListLines);
  const int calls = FrequencyListLines + 777;
  for (int i = 1; i <= calls; ++i) Window->PianoKeys1FreqDetect(nullptr, 100.0 + i);
  const int first = calls - FrequencyListLines + 1;
  ASSERT_EQ(Window->Memo1->Lines().Count(), FrequencyListLines);
  EXPECT_EQ(Window->Memo1->Lines().Strings(0), std::to_string(100 + first));
  EXPECT_EQ(Window->Memo1->Lines().Strings(FrequencyListLines - 1), std::to_string(100 + calls));
  EXPECT_EQ(Window->Memo1->Editor()->blockCount(), FrequencyListLines);
  EXPECT_EQ(Window->Caption(), std::to_string(100 + calls));
  // A zero still adds no line and drops none.
  Window->PianoKeys1FreqDetect(nullptr, 0.0);
  EXPECT_EQ(Window->Memo1->Lines().Strings(0), std::to_string(100 + first));
}

TEST_F(MainFormHandlerTest, TheNoteDetectorsEventIsBoundToTheHandler) {
  ASSERT_TRUE(static_cast<bool>(Window->PianoKeys1->OnFreqDetect()));
  Window->PianoKeys1->OnFreqDetect()(Window->PianoKeys1, 98.0);
  EXPECT_EQ(Window->Caption(), "98");
  EXPECT_EQ(Lines(), "98\n");
}

// The detector hands every buffer's frequency to the window without waiting
// for it; the window's timer shows them all, in order: each non-zero one in
// the list, the newest in the caption.
TEST_F(MainFormHandlerTest, TheWindowShowsEveryFrequencyTheDetectorFound) {
  TPianoKeys* keys = Window->PianoKeys1;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  IOWLock lock = TOWLock::Create();
  std::unique_ptr<TALOWAudioSourcePin> source(new TALOWAudioSourcePin(owner.get(), lock));
  keys->InputPin()->Disconnect();  // from the network's tuner branch
  source->Connect(keys->InputPin());
  constexpr uint32_t Rate = 11025, Frames = 200;
  std::vector<double> found;  // the detector's frequency after each buffer
  std::thread worker([&] {
    source->Notify(MakeOperation<TOWStartWaveOperation>(
        TWaveFormatExtensible::MakePcm(Rate, 1, 16, 16, 0), uint8_t{0}));
    uint64_t frame = 0;
    for (int b = 0; b < 60; ++b) {
      const double frequency = b < 30 ? 440.0 : 220.0;
      IALAudioBuffer buffer = TALAudioBuffer::Create(Rate, 16, 1, Frames);
      for (uint32_t i = 0; i < Frames; ++i, ++frame)
        buffer->SetSample(i, 0,
                          static_cast<int32_t>(std::lround(
                              16000.0 * std::sin(2.0 * M_PI * frequency * frame / Rate))));
      source->SendBuffer(buffer);
      found.push_back(keys->Frequency());
    }
    source->SendStop();
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return keys->PendingFreqEvents() == 0; }));
  std::string expected;
  for (double f : found)
    if (f != 0.0) expected += FormatFloatGeneral(f, Separator) + "\n";
  ASSERT_FALSE(expected.empty()) << "the detector found no note";
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(Window->Caption(), FormatFloatGeneral(found.back(), Separator));
  EXPECT_EQ(keys->DroppedFreqEvents(), 0);
  source->Disconnect();
}

TEST_F(MainFormHandlerTest, MethodAddressGivesTheHandlerAsTheEventType) {
  std::any method = Window->MethodAddress("pianokeys1freqdetect");
  auto* handler = std::any_cast<TOnFreqDetect>(&method);
  ASSERT_NE(handler, nullptr);
  (*handler)(nullptr, 185.0);
  EXPECT_EQ(Window->Caption(), "185");
  EXPECT_FALSE(Window->MethodAddress("FormCreate").has_value());
}

TEST(MainFormFactoryTest, AnEventNamingNoMethodOfTheWindowFailsTheLoad) {
  const std::string text =
      "object MainForm: TMainForm\n"
      "  object PianoKeys1: TPianoKeys\n"
      "    OnFreqDetect = PianoKeys1Detect\n"
      "  end\n"
      "end\n";
  EXPECT_THROW(CreateMainForm(nullptr, text), EDescriptionError);
}

TEST(MainFormFactoryTest, AComponentOfAnotherClassUnderAFieldsNameIsRefused) {
  const std::string text =
      "object MainForm: TMainForm\n"
      "  object Memo1: TLabel\n"
      "  end\n"
      "end\n";
  try {
    CreateMainForm(nullptr, text);
    FAIL() << "loaded";
  } catch (const EDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("Memo1"), std::string::npos) << e.what();
  }
}

TEST(MainFormFactoryTest, AWindowWithoutTheOtherBuildsComponentsLeavesTheirFieldsEmpty) {
  const std::string text =
      "object MainForm: TMainForm\n"
      "  Caption = 'x'\n"
      "  object Memo1: TMemo\n"
      "  end\n"
      "end\n";
  TComponentPtr<TMainForm> window(CreateMainForm(nullptr, text));
  EXPECT_EQ(static_cast<TComponent*>(window->Memo1), window->FindComponent("Memo1"));
  EXPECT_EQ(window->PianoKeys1, nullptr);
  EXPECT_EQ(window->ALASIOAudioDevice1, nullptr);
  // Without a note detector the handler still shows the number.
  window->PianoKeys1FreqDetect(nullptr, 55.0);
  EXPECT_EQ(window->Caption(), "55");
}

}  // namespace

namespace {

// The descriptions compiled into the tests are the stored files (both are
// written by tools/gen_main_form_descriptions.py; a hand edit of one of them
// shows here).
TEST(MainFormDescriptionsTest, TheCompiledTextsAreTheStoredFiles) {
  std::string root = __FILE__;
  for (int i = 0; i < 3; ++i) root = root.substr(0, root.find_last_of('/'));
  struct TFile {
    const char* Name;
    const char* Text;
  } files[] = {{"MainForm_serial.dfm", MainFormSerialDescription()},
               {"MainForm_serial_asio.dfm", MainFormSerialAsioDescription()}};
  for (const TFile& f : files) {
    std::ifstream in(root + "/src/app/" + f.Name, std::ios::binary);
    if (!in) GTEST_SKIP() << "the source tree is not at " << root;
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.Text) << f.Name;
  }
}

}  // namespace
