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
// Held links are kept by the paths of both ends, so a pin destroyed meanwhile
// leaves nothing behind here. A pin that no path leads to yet (a collection
// item's pin, listed by its component once the collection is read) gets its
// path at the next RetryPending; a pin that has none by then raises an error.
//
// Runs on the main thread (loading and storing).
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
  // joined. Held links that are joined meanwhile are dropped. Raises
  // EReadError for a held link whose pin has no path in the window.
  int RetryPending();
  int PendingCount() const;
  // The held links as text ("<known pin> -> <far path>"), for the loader's
  // error message about links whose far end never appeared.
  std::vector<std::string> PendingLinks() const;

  // The identifier path of a pin ("" when it has no owner or its owner
  // publishes it under no property), and the display form.
  static std::string PinPath(const TOWPin* Pin);
  static std::string PinDisplayPath(const TOWPin* Pin);

 private:
  explicit TOWPinRegistry(TComponent* Root) : FRoot(Root) {}
  friend struct TOWPinRegistries;

  // A held link: the pin that named it (KnownPath, which may not exist yet)
  // and its far end.
  struct TPending {
    uint64_t Id;
    std::string KnownPath;
    bool KnownIsSink;
    std::string FarPath;
    // Whether the pin existed when the link was held (else it is a pin-list
    // member still to come).
    bool KnownExisted;
  };
  // Joins Known and Far in the direction Known's kind implies; false when the
  // link existed already.
  bool Join(TOWPin* Known, bool KnownIsSink, TOWPin* Far, const std::string& FarPath);
  void Link(TOWPin* Known, bool KnownIsSink, const std::string& FarPath);
  void Hold(const std::string& KnownPath, bool KnownIsSink, const std::string& FarPath,
            bool KnownExists);
  // A link held for a pin that no path leads to yet: Pin is compared, never
  // followed (it may be gone); Text describes it for messages.
  struct TUnnamed {
    const TOWPin* Pin;
    std::string Text;
    bool KnownIsSink;
    std::string FarPath;
  };
  // Holds every unnamed link by its pin's path; raises EReadError when a
  // pin has no path in the window by now.
  void NameUnnamed();
  // The path of a pin of the window (by address), or "".
  std::string PathInWindow(const TOWPin* Pin) const;
  // The held links whose pin has not gone since.
  std::vector<TPending> Held() const;
  void Drop(uint64_t Id);
  TOWPin* TryFindPin(const std::string& Path) const;

  TComponent* FRoot;
  std::vector<TPending> FPending;
  std::vector<TUnnamed> FUnnamed;
  uint64_t FNextId = 1;
};
