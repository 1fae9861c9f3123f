// TMainForm: the main window of both programs (unit uMainForm6_serial_PP2).
//
// The window is built from its stored description (MainForm_serial.dfm or
// MainForm_serial_asio.dfm): the loader creates every component with the
// window as owner and joins the stored links; the window itself only shows
// the note detector's frequency events. Each component of either description
// has a field of its own name and class, set by name when loading has
// finished (a component that the loaded description does not hold, such as
// the other build's audio device, leaves its field nullptr).
#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "TForm.h"
#include "TTimer.h"

class TLabel;
class TImage;
class TMemo;
class TPanel;
class TALVisualAmplifier;
class TGateRadioButton;
class TPianoKeys;
class TALBandPass;
class TALLowPass;
class TALAmplifier;
class TALAudioMixer;
class TALDelayLine;
class TALRemoveDC;
class TOWORGate;
class TALChannelSelector;
class TALRandomWavPlayer;
class TALDSAudioIn;
class TALDSAudioOut;
class TALASIOAudioDevice;

// X(class, name) for every component of the two descriptions, in stored order
// (a panel's controls right after the panel; the second build's duplex device
// where that build stores it).
#define OVT_MAIN_FORM_COMPONENTS(X)           \
  X(TLabel, Label13)                          \
  X(TLabel, Label53)                          \
  X(TLabel, Label9)                           \
  X(TLabel, Label10)                          \
  X(TLabel, Label11)                          \
  X(TLabel, Label103)                         \
  X(TLabel, Label193)                         \
  X(TImage, Image2)                           \
  X(TMemo, Memo1)                             \
  X(TALVisualAmplifier, ALVisualAmplifier1)   \
  X(TGateRadioButton, GateRadioButton1)       \
  X(TALVisualAmplifier, ALVisualAmplifier197) \
  X(TALVisualAmplifier, ALVisualAmplifier198) \
  X(TPanel, Panel41)                          \
  X(TLabel, Label285)                         \
  X(TGateRadioButton, GateRadioButton3)       \
  X(TGateRadioButton, GateRadioButton4)       \
  X(TGateRadioButton, GateRadioButton5)       \
  X(TGateRadioButton, GateRadioButton6)       \
  X(TPanel, Panel42)                          \
  X(TLabel, Label6)                           \
  X(TGateRadioButton, GateRadioButton7)       \
  X(TGateRadioButton, GateRadioButton8)       \
  X(TGateRadioButton, GateRadioButton9)       \
  X(TGateRadioButton, GateRadioButton10)      \
  X(TGateRadioButton, GateRadioButton11)      \
  X(TGateRadioButton, GateRadioButton12)      \
  X(TPanel, Panel43)                          \
  X(TLabel, Label175)                         \
  X(TLabel, Label176)                         \
  X(TLabel, Label181)                         \
  X(TLabel, Label187)                         \
  X(TLabel, Label188)                         \
  X(TLabel, Label194)                         \
  X(TALVisualAmplifier, ALVisualAmplifier7)   \
  X(TGateRadioButton, GateRadioButton13)      \
  X(TGateRadioButton, GateRadioButton14)      \
  X(TPanel, Panel44)                          \
  X(TLabel, Label199)                         \
  X(TLabel, Label200)                         \
  X(TLabel, Label205)                         \
  X(TLabel, Label206)                         \
  X(TLabel, Label217)                         \
  X(TGateRadioButton, GateRadioButton15)      \
  X(TGateRadioButton, GateRadioButton16)      \
  X(TGateRadioButton, GateRadioButton17)      \
  X(TGateRadioButton, GateRadioButton18)      \
  X(TPianoKeys, PianoKeys1)                   \
  X(TALBandPass, F3Filter2)                   \
  X(TALBandPass, F3Filter3)                   \
  X(TALRemoveDC, ALRemoveDC1)                 \
  X(TALAmplifier, A1LAmplifier3)              \
  X(TALBandPass, ALBandPass8)                 \
  X(TALBandPass, ALBandPass9)                 \
  X(TALBandPass, ALBandPass1)                 \
  X(TALBandPass, ALBandPass3)                 \
  X(TALBandPass, ALBandPass17)                \
  X(TALBandPass, ALBandPass31)                \
  X(TALBandPass, ALBandPass23)                \
  X(TALBandPass, ALBandPass24)                \
  X(TALBandPass, ALBandPass44)                \
  X(TALBandPass, ALBandPass45)                \
  X(TALAudioMixer, ALAudioMixer6)             \
  X(TALBandPass, ALBandPass50)                \
  X(TALBandPass, ALBandPass51)                \
  X(TALBandPass, ALBandPass52)                \
  X(TALBandPass, ALBandPass57)                \
  X(TALBandPass, ALBandPass58)                \
  X(TALBandPass, ALBandPass59)                \
  X(TALBandPass, ALBandPass65)                \
  X(TALBandPass, ALBandPass66)                \
  X(TALBandPass, ALBandPass71)                \
  X(TALBandPass, ALBandPass79)                \
  X(TALBandPass, ALBandPass80)                \
  X(TALLowPass, ALLowPass13)                  \
  X(TALBandPass, ALBandPass87)                \
  X(TALBandPass, ALBandPass93)                \
  X(TALBandPass, ALBandPass94)                \
  X(TALBandPass, ALBandPass100)               \
  X(TALBandPass, ALBandPass101)               \
  X(TALBandPass, ALBandPass106)               \
  X(TALBandPass, ALBandPass107)               \
  X(TALBandPass, ALBandPass108)               \
  X(TALBandPass, ALBandPass113)               \
  X(TALBandPass, ALBandPass114)               \
  X(TALBandPass, ALBandPass115)               \
  X(TALBandPass, ALBandPass120)               \
  X(TALBandPass, ALBandPass121)               \
  X(TALBandPass, ALBandPass122)               \
  X(TALBandPass, ALBandPass127)               \
  X(TALBandPass, ALBandPass129)               \
  X(TALBandPass, ALBandPass138)               \
  X(TALBandPass, ALBandPass147)               \
  X(TALBandPass, ALBandPass148)               \
  X(TALBandPass, ALBandPass143)               \
  X(TALBandPass, ALBandPass151)               \
  X(TALBandPass, ALBandPass152)               \
  X(TALBandPass, ALBandPass153)               \
  X(TALBandPass, ALBandPass156)               \
  X(TALBandPass, ALBandPass157)               \
  X(TALBandPass, ALBandPass163)               \
  X(TALBandPass, ALBandPass166)               \
  X(TALBandPass, ALBandPass167)               \
  X(TALBandPass, ALBandPass171)               \
  X(TALBandPass, ALBandPass172)               \
  X(TALBandPass, ALBandPass173)               \
  X(TALBandPass, ALBandPass181)               \
  X(TALBandPass, ALBandPass183)               \
  X(TALBandPass, ALBandPass187)               \
  X(TALBandPass, ALBandPass192)               \
  X(TALBandPass, ALBandPass196)               \
  X(TALBandPass, ALBandPass197)               \
  X(TALBandPass, ALBandPass201)               \
  X(TALBandPass, ALBandPass202)               \
  X(TALBandPass, ALBandPass211)               \
  X(TALBandPass, ALBandPass223)               \
  X(TALBandPass, ALBandPass232)               \
  X(TALBandPass, ALBandPass233)               \
  X(TALBandPass, ALBandPass236)               \
  X(TALBandPass, ALBandPass237)               \
  X(TALBandPass, ALBandPass238)               \
  X(TALAmplifier, ALAmplifier1)               \
  X(TALAmplifier, ALAmplifier2)               \
  X(TALAudioMixer, ALAudioMixer1)             \
  X(TALDelayLine, ALDelayLine1)               \
  X(TALDelayLine, ALDelayLine2)               \
  X(TALDelayLine, ALDelayLine3)               \
  X(TALLowPass, ALLowPass1)                   \
  X(TALLowPass, ALLowPass2)                   \
  X(TALLowPass, ALLowPass3)                   \
  X(TALAmplifier, ALAmplifier3)               \
  X(TALAudioMixer, ALAudioMixer2)             \
  X(TALAmplifier, ALAmplifier4)               \
  X(TALAmplifier, ALAmplifier8)               \
  X(TALBandPass, ALBandPass4)                 \
  X(TALLowPass, ALLowPass4)                   \
  X(TALLowPass, ALLowPass5)                   \
  X(TALLowPass, ALLowPass6)                   \
  X(TALASIOAudioDevice, ALASIOAudioDevice1)   \
  X(TOWORGate, OWORGate1)                     \
  X(TALAmplifier, ALAmplifier7)               \
  X(TOWORGate, OWORGate2)                     \
  X(TALAmplifier, ALAmplifier11)              \
  X(TOWORGate, OWORGate3)                     \
  X(TALAmplifier, ALAmplifier5)               \
  X(TOWORGate, OWORGate4)                     \
  X(TALAmplifier, ALAmplifier12)              \
  X(TOWORGate, OWORGate5)                     \
  X(TALAmplifier, ALAmplifier13)              \
  X(TOWORGate, OWORGate6)                     \
  X(TALAmplifier, ALAmplifier14)              \
  X(TOWORGate, OWORGate7)                     \
  X(TOWORGate, OWORGate8)                     \
  X(TOWORGate, OWORGate9)                     \
  X(TOWORGate, OWORGate10)                    \
  X(TOWORGate, OWORGate11)                    \
  X(TALAmplifier, ALAmplifier15)              \
  X(TOWORGate, OWORGate12)                    \
  X(TOWORGate, OWORGate13)                    \
  X(TOWORGate, OWORGate14)                    \
  X(TOWORGate, OWORGate15)                    \
  X(TOWORGate, OWORGate16)                    \
  X(TOWORGate, OWORGate17)                    \
  X(TALAmplifier, ALAmplifier17)              \
  X(TOWORGate, OWORGate18)                    \
  X(TALAmplifier, ALAmplifier18)              \
  X(TOWORGate, OWORGate19)                    \
  X(TALAmplifier, ALAmplifier19)              \
  X(TALAmplifier, ALAmplifier20)              \
  X(TOWORGate, OWORGate20)                    \
  X(TOWORGate, OWORGate21)                    \
  X(TALAmplifier, ALAmplifier9)               \
  X(TOWORGate, OWORGate22)                    \
  X(TALAmplifier, ALAmplifier6)               \
  X(TOWORGate, OWORGate23)                    \
  X(TALAmplifier, ALAmplifier21)              \
  X(TOWORGate, OWORGate24)                    \
  X(TALAmplifier, ALAmplifier22)              \
  X(TOWORGate, OWORGate26)                    \
  X(TALAmplifier, ALAmplifier23)              \
  X(TALAmplifier, ALAmplifier24)              \
  X(TOWORGate, OWORGate27)                    \
  X(TALAmplifier, ALAmplifier25)              \
  X(TOWORGate, OWORGate28)                    \
  X(TOWORGate, OWORGate29)                    \
  X(TOWORGate, OWORGate30)                    \
  X(TOWORGate, OWORGate31)                    \
  X(TOWORGate, OWORGate32)                    \
  X(TOWORGate, OWORGate33)                    \
  X(TOWORGate, OWORGate34)                    \
  X(TALAmplifier, ALAmplifier16)              \
  X(TOWORGate, OWORGate35)                    \
  X(TOWORGate, OWORGate36)                    \
  X(TOWORGate, OWORGate37)                    \
  X(TOWORGate, OWORGate38)                    \
  X(TALBandPass, ALBandPass227)               \
  X(TOWORGate, OWORGate25)                    \
  X(TALChannelSelector, ALChannelSelector1)   \
  X(TALRandomWavPlayer, ALRandomWavPlayer1)   \
  X(TALDSAudioIn, ALDSAudioIn1)               \
  X(TALDSAudioOut, ALDSAudioOut1)             \
  X(TOWORGate, OWORGate39)

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;

#define OVT_MAIN_FORM_FIELD(Class, Name) Class* Name = nullptr;
  OVT_MAIN_FORM_COMPONENTS(OVT_MAIN_FORM_FIELD)
#undef OVT_MAIN_FORM_FIELD

  // Handler of PianoKeys1's OnFreqDetect; main thread (the note detector
  // queues its events without waiting for them, and the window's timer runs
  // them every FreqEventInterval milliseconds, oldest first). Sets
  // the caption to the frequency on every call (0 included) and appends the
  // same text to Memo1 for every frequency that is a number other than 0;
  // Memo1 keeps the newest FrequencyListLines lines.
  void PianoKeys1FreqDetect(TObject* Sender, double Frequency);

  // "PianoKeys1FreqDetect" (any case) as a TOnFreqDetect inside std::any.
  std::any MethodAddress(const std::string& MethodName) const override;

  // After loading: sets every field from the component of its name, bounds
  // the frequency list and starts the timer that runs the note detector's
  // events.
  void Loaded() override;

 private:
  void BindFields();
  // Runs PianoKeys1's pending events on the main thread. Not owned by the
  // window (it is none of the description's components); freed first.
  TComponentPtr<TTimer> FFreqEventTimer;
};

// How often the window runs the note detector's pending events, in
// milliseconds: about one buffer's events per tick at the system's buffer
// rates, so the list and the caption keep up with the detector.
constexpr uint32_t FreqEventInterval = 20;

// Lines kept in the window's frequency list (Memo1): the newest, about half a
// minute of detected notes at the system's buffer rates. Bounded so the list
// neither grows for as long as the program runs nor slows down appending.
constexpr int FrequencyListLines = 2000;

// The number as the class library's general format writes it with 15
// significant digits: the shortest form of the value rounded to 15 digits,
// no trailing zeros or separator, exponent form (1E20, 1.5E-7) only for very
// large and very small magnitudes; "NAN", "INF" and "-INF" for the rest.
// DecimalSeparator replaces the full stop.
std::string FormatFloatGeneral(double Value, const std::string& DecimalSeparator);

// The decimal separator of the user's regional settings.
std::string SystemDecimalSeparator();

// Creates a TMainForm owned by AOwner (nullptr: the caller frees it with
// Free()) and builds it from Description (text form). Registers the
// network's classes first. A description that cannot be loaded raises the
// loader's EDescriptionError; the half-built window is freed before that.
TMainForm* CreateMainForm(TComponent* AOwner, const std::string& Description);
