// TOWPinRegistry: the pins of one window, found by path, and the links that a
// window's stored description names.
//
// A pin's path is the window's name, the component's name and the name of the
// published property that holds the pin, joined by full stops
// ("MainForm.ALAmplifier4.OutputPin"). A member of a pin list has two forms:
// the identifier "MainForm.PianoKeys1.OutputEnablePins._Pin33" and the display
// string "MainForm.PianoKeys1.OutputEnablePins.Pin [33]"; both resolve.
//
// Loading names every link at both of its ends. The first mention may name a
// pin whose component does not exist yet: the registry holds that link and
// joins it once the pin can be found (RetryPending, which the loader calls
// after each object; the second mention joins it as well). A link is joined
// once however often it is named; joining a Boolean link hands the source's
// current value to the sink.
//
// Runs on the main thread (loading); ForgetPin may come from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TComponent;
class TFiler;
class TOWPin;
class TOWSinkPin;
class TOWSourcePin;

class TOWPinRegistry {
 public:
  TOWPinRegistry(const TOWPinRegistry&) = delete;
  TOWPinRegistry& operator=(const TOWPinRegistry&) = delete;

  // The registry of the window Root (created on first use).
  static TOWPinRegistry& ForRoot(TComponent* Root);
  // The registry of the window a reader or writer works on (its Root());
  // raises EReadError when the filer has no root.
  static TOWPinRegistry& Of(const TFiler& Filer);
  // Drops the window's registry and its named state links; the window calls
  // it when it is destroyed.
  static void Release(TComponent* Root);

  TComponent* Root() const { return FRoot; }

  // The pin a path names; nullptr while it does not exist yet (no component
  // of that name, or a pin list without that index so far). Raises EReadError
  // for a malformed path, a path of another window, or a component that has
  // no pin or pin list of that name.
  TOWPin* FindPin(const std::string& Path) const;

  // A sink's stored source, and a source's stored sink: joined now when the
  // far end exists, held until it does otherwise. Raises EReadError when the
  // far end is not a pin of the opposite direction, EInvalidOperation when the
  // kinds differ or the sink already has another source.
  void LinkSink(TOWSinkPin* Sink, const std::string& SourcePath);
  void LinkSource(TOWSourcePin* Source, const std::string& SinkPath);

  // A stored link of a pin-list member that its component has not created
  // yet (a mixer creates its channels' pins when it reads its Channels,
  // which are stored after its InputPins): held by both paths and joined as
  // soon as both pins exist. MemberIsSink tells the member's direction.
  void LinkMember(const std::string& MemberPath, bool MemberIsSink, const std::string& FarPath);

  // Joins the pin to the window's named state link.
  void JoinState(TOWPin* Pin, const std::string& Name);

  // Joins every held link whose far end exists now; returns how many were
  // joined. Held links that are joined meanwhile are dropped.
  int RetryPending();
  int PendingCount() const;
  // The held links as text ("<known pin> -> <far path>"), for the loader's
  // error message about links whose far end never appeared.
  std::vector<std::string> PendingLinks() const;

  // The identifier path of a pin ("" when it has no owner or its owner
  // publishes it under no property), and the display form.
  static std::string PinPath(const TOWPin* Pin);
  static std::string PinDisplayPath(const TOWPin* Pin);

  // A pin is being destroyed: held links that start at it are dropped.
  static void ForgetPin(const TOWPin* Pin);

 private:
  explicit TOWPinRegistry(TComponent* Root) : FRoot(Root) {}
  friend struct TOWPinRegistries;

  struct TPending {
    uint64_t Id;
    TOWPin* Known;
    bool KnownIsSink;
    std::string FarPath;
    // The path of Known while it does not exist yet (Known is then nullptr).
    std::string KnownPath;
  };
  // Joins Known and Far in the direction Known's kind implies; false when the
  // link existed already.
  bool Join(TOWPin* Known, bool KnownIsSink, TOWPin* Far, const std::string& FarPath);
  void Link(TOWPin* Known, bool KnownIsSink, const std::string& FarPath);
  TOWPin* TryFindPin(const std::string& Path) const;

  TComponent* FRoot;
  std::vector<TPending> FPending;
  uint64_t FNextId = 1;
};
