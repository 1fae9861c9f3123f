// Helpers of the window tests: loading a stored description headless with
// the device test backend, walking the pins and links of the loaded window,
// and rewriting a description's object order.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ALCommonFilter.h"
#include "MainFormDescriptions.h"
#include "PropertyTable.h"
#include "TComponent.h"
#include "TOWPinRegistry.h"
#include "TOWPins.h"
#include "TThread.h"
#include "devices/DeviceTestUtil.h"
#include "uMainForm6_serial_PP2.h"

namespace nettest {

enum class TBuild { Serial, SerialAsio };

inline const char* DescriptionOf(TBuild Build) {
  return Build == TBuild::Serial ? MainFormSerialDescription() : MainFormSerialAsioDescription();
}

inline std::string BuildName(const ::testing::TestParamInfo<TBuild>& Info) {
  return Info.param == TBuild::Serial ? "Serial" : "SerialAsio";
}

// Waits on the main thread until Ready holds, running queued calls and the
// window's timers meanwhile (the note detector queues one frequency event per
// buffer, which the window's timer runs; it never waits for them).
inline bool PumpUntil(const std::function<bool()>& Ready,
                      std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  while (!Ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CheckSynchronize(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
  }
  return true;
}

// Every pin of a component: its pin properties and the members of its pin
// lists (a mixer's and a duplex device's channel pins are list members).
inline std::vector<TOWPin*> PinsOf(TComponent& Component) {
  std::vector<TOWPin*> pins;
  for (const TPropInfo& p : Component.PublishedProperties()) {
    if (!p.Object) continue;
    TPersistent* object = p.Object(Component);
    if (auto* pin = dynamic_cast<TOWPin*>(object)) {
      pins.push_back(pin);
    } else if (auto* list = dynamic_cast<TOWPinList*>(object)) {
      for (int i = 0; i < list->Count(); ++i) pins.push_back(list->Pins(i));
    }
  }
  return pins;
}

struct TLinkSet {
  // "source path -> sink path", both in identifier form.
  std::set<std::string> Audio;
  std::set<std::string> Boolean;
  // Sinks whose source does not list them, or sources listing a sink twice.
  std::vector<std::string> Inconsistent;
};

inline TLinkSet LinksOf(TComponent& Window) {
  TLinkSet links;
  std::set<TOWPin*> seen;
  for (int c = 0; c < Window.ComponentCount(); ++c) {
    for (TOWPin* pin : PinsOf(*Window.Components(c))) {
      if (!seen.insert(pin).second) continue;
      if (auto* sink = dynamic_cast<TOWSinkPin*>(pin)) {
        TOWSourcePin* source = sink->SourcePin();
        if (source != nullptr && !source->IsLinkedTo(sink))
          links.Inconsistent.push_back(TOWPinRegistry::PinPath(sink));
        continue;
      }
      auto* source = dynamic_cast<TOWSourcePin*>(pin);
      if (source == nullptr) continue;
      std::set<TOWSinkPin*> sinks;
      for (int i = 0; i < source->SinkCount(); ++i) {
        TOWSinkPin* sink = source->Sinks(i);
        if (!sinks.insert(sink).second || sink->SourcePin() != source)
          links.Inconsistent.push_back(TOWPinRegistry::PinPath(source));
        const std::string text =
            TOWPinRegistry::PinPath(source) + " -> " + TOWPinRegistry::PinPath(sink);
        if (dynamic_cast<TOWBoolSourcePin*>(source) != nullptr)
          links.Boolean.insert(text);
        else
          links.Audio.insert(text);
      }
    }
  }
  return links;
}

// Enabled of every one-in-one-out stage of the window, the gain sliders'
// inner stages included (named after their slider).
inline std::map<std::string, bool> StageStates(TComponent& Window) {
  std::map<std::string, bool> states;
  for (int c = 0; c < Window.ComponentCount(); ++c) {
    TComponent* component = Window.Components(c);
    if (auto* stage = dynamic_cast<TALCommonFilter*>(component)) {
      states[component->Name()] = stage->Enabled();
    } else {
      for (int i = 0; i < component->ComponentCount(); ++i)
        if (auto* inner = dynamic_cast<TALCommonFilter*>(component->Components(i)))
          states[component->Name()] = inner->Enabled();
    }
  }
  return states;
}

// The description with every object's children in the opposite order (at
// every level), so that each link between two objects is read first at the
// end that was read second. Relies on the stored layout: an object starts
// with "<indent>object " and ends with the next "<indent>end" line.
inline std::string ReverseObjectOrder(const std::string& Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < Text.size()) {
    size_t nl = Text.find('\n', start);
    if (nl == std::string::npos) nl = Text.size();
    lines.push_back(Text.substr(start, nl - start));
    start = nl + 1;
  }
  std::function<std::vector<std::string>(size_t, size_t)> object = [&](size_t First, size_t Last) {
    // Lines[First] is "<indent>object ...", Lines[Last] its "end".
    const size_t indent = lines[First].find_first_not_of(' ');
    const std::string childStart = std::string(indent + 2, ' ') + "object ";
    const std::string childEnd = std::string(indent + 2, ' ') + "end";
    std::vector<std::string> out;
    std::vector<std::vector<std::string>> children;
    for (size_t i = First; i < Last; ++i) {
      if (i > First && lines[i].rfind(childStart, 0) == 0) {
        size_t j = i + 1;
        while (lines[j] != childEnd) ++j;
        children.push_back(object(i, j));
        i = j;
        continue;
      }
      out.push_back(lines[i]);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      out.insert(out.end(), it->begin(), it->end());
    out.push_back(lines[Last]);
    return out;
  };
  size_t last = lines.size() - 1;
  while (lines[last] != "end") --last;
  std::string result;
  for (const std::string& line : object(0, last)) result += line + "\n";
  return result;
}

// Loads a description headless with the device test backend: one stereo
// card that is every default device (and carries the duplex device's name).
class NetworkFixture : public DeviceTest {
 protected:
  void LoadWindow(TBuild Build) { LoadWindowFromText(Build, DescriptionOf(Build)); }

  void LoadWindowFromText(TBuild Build, const std::string& Text) {
    if (System->ListDevices().empty()) {
      if (Build == TBuild::Serial)
        AddCard("Card", {11025}, 11025);
      else
        AddCard("ASIO4ALL v2", {44100}, 44100);
    }
    Window.reset(CreateMainForm(nullptr, Text));
  }

  void TearDown() override {
    // The window stops its devices and frees its components; the note
    // detector withdraws its queued events as it goes.
    Window.reset();
    DeviceTest::TearDown();
  }

  template <class T>
  T* Find(const std::string& Name) {
    auto* c = dynamic_cast<T*>(Window->FindComponent(Name));
    EXPECT_NE(c, nullptr) << Name;
    return c;
  }

  TComponentPtr<TMainForm> Window;
};

}  // namespace nettest
