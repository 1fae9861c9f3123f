#include "uMainForm6_serial_PP2.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALBandPass.h"
#include "ALDelayLine.h"
#include "ALLowPass.h"
#include "ALRemoveDC.h"
#include "ClassLibError.h"
#include "RegisterNetworkClasses.h"
#include "SysUtils.h"
#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TClassRegistry.h"
#include "TComponentLoader.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TOWPinRegistry.h"
#include "TPanel.h"
#include "uKeyFoundry.h"
#include "uMusicControls.h"

namespace {}  // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {}

TMainForm::~TMainForm() {
  // The components go first, last created first (the devices, stored late,
  // stop before the stages they feed), while the window is still whole; then
  // the window's pin registry and named state links, which the pins leave as
  // they are freed. The timer goes before the note detector it serves.
  FFreqEventTimer.reset();
  Destroying();
  DestroyComponents();
  TOWPinRegistry::Release(this);
}

void TMainForm::PianoKeys1FreqDetect(TObject*, double Frequency) {
  const std::string text = FormatFloatGeneral(Frequency, SystemDecimalSeparator());
  SetCaption(text);
  if (Frequency != 0.0 && !std::isnan(Frequency) && Memo1 != nullptr) Memo1->Lines().Add(text);
}

std::any TMainForm::MethodAddress(const std::string& MethodName) const {
  if (SameText(MethodName, "PianoKeys1FreqDetect")) {
    // The loader binds events on the main thread; the window outlives the
    // note detector it owns, so the captured pointer stays valid.
    auto* self = const_cast<TMainForm*>(this);
    return TOnFreqDetect([self](TObject* Sender, double Frequency) {
      self->PianoKeys1FreqDetect(Sender, Frequency);
    });
  }
  return TForm::MethodAddress(MethodName);
}

void TMainForm::Loaded() {
  TForm::Loaded();
  BindFields();
  if (Memo1 != nullptr) Memo1->SetMaxLines(FrequencyListLines);
  if (PianoKeys1 != nullptr && !FFreqEventTimer) {
    FFreqEventTimer.reset(new TTimer(nullptr));
    FFreqEventTimer->SetInterval(FreqEventInterval);
    FFreqEventTimer->SetOnTimer([this](TObject*) {
      if (PianoKeys1 != nullptr && !IsDestroying()) PianoKeys1->RunPendingFreqEvents();
    });
  }
}

namespace {

// The owned component of that name as T; nullptr when there is none; an
// EComponentError when it is of another class.
template <class T>
T* FieldComponent(const TComponent& Owner, const char* Name, const char* ClassName) {
  TComponent* c = Owner.FindComponent(Name);
  if (c == nullptr) return nullptr;
  auto* typed = dynamic_cast<T*>(c);
  if (typed == nullptr)
    throw EComponentError(std::string("The window's field ") + Name + " is a " + ClassName +
                          ", but the component of that name is a " + c->ClassName());
  return typed;
}

}  // namespace

void TMainForm::BindFields() {
#define OVT_MAIN_FORM_BIND(Class, Name) Name = FieldComponent<Class>(*this, #Name, #Class);
  OVT_MAIN_FORM_COMPONENTS(OVT_MAIN_FORM_BIND)
#undef OVT_MAIN_FORM_BIND
}

std::string FormatFloatGeneral(double Value, const std::string& DecimalSeparator) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // to_chars is independent of the process locale (the window toolkit sets
  // the user's); the separator is put in afterwards.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  std::string text(buf, result.ptr);
  std::string out;
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  for (char c : mantissa) {
    if (c == '.')
      out += DecimalSeparator;
    else
      out += c;
  }
  if (e != std::string::npos) {
    // "1e+20" -> "1E20", "1.5e-07" -> "1.5E-7".
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') sign = "-";
      exponent.erase(0, 1);
    }
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    out += "E" + sign + exponent;
  }
  return out;
}

std::string SystemDecimalSeparator() {
  return QLocale::system().decimalPoint().toStdString();
}

TMainForm* CreateMainForm(TComponent* AOwner, const std::string& Description) {
  RegisterNetworkClasses();
  TComponentPtr<TMainForm> form(new TMainForm(AOwner));
  // The loader frees what it created when a description fails; the window
  // goes with the pointer.
  LoadComponentFromText(form.get(), Description);
  return form.release();
}

namespace {
// Makes "TMainForm" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool MainFormRegistered =
    (RegisterComponentClass<TMainForm>("TMainForm"), true);
}  // namespace
