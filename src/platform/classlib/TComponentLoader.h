// TComponentLoader: builds a window's components from its stored description.
//
// Given the window (the root component, already created), loading
//   1. applies the window's own stored properties in stored order;
//   2. for each child object, depth first: creates the component of the
//      stored class (TClassRegistry) with the window as owner, names it,
//      places it in the object it is nested in (SetParentComponent), applies
//      its stored properties in stored order through its setters, its
//      sub-objects and its filer properties (TPropertyReader), then reads its
//      children the same way;
//   3. after each object, lets the registered hooks finish what the object
//      completes (the pin framework joins the links whose far end exists now);
//      once everything is read, a link that is still unresolved fails the load;
//   4. runs the window's and then every created component's Loaded(), in
//      creation order (devices start streaming there).
// Every created component carries csLoading until its Loaded().
//
// A description that cannot be loaded raises one EDescriptionError naming
// the object, the property and the text line. Before it propagates, every
// component created so far is freed (last created first) and no Loaded() has
// run, so nothing is left running. Event properties bind to the window's
// methods through TComponent::MethodAddress (the reader's Root() is the window).
//
// Loading runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TTextForm.h"

class TComponent;

// A stored link that could not be joined, as a hook reports it.
struct TLoaderLinkProblem {
  // The pin whose stored link it is ("MainForm.ALAmplifier4.InputPin");
  // empty when unknown.
  std::string PinPath;
  // The path that the pin names as its far end.
  std::string FarPath;
  std::string Reason;
};

// Work that a layer above the class library does while a description loads.
// The pin framework registers one to join held links and to report the ones
// that never resolve. Hooks are called on the loading thread.
class TComponentLoaderHook {
 public:
  virtual ~TComponentLoaderHook() = default;
  // After the properties of each object: join what can be joined now; append
  // what fails.
  virtual void ObjectRead(TComponent* Root, std::vector<TLoaderLinkProblem>& Problems) = 0;
  // After the last object: append every link that is still unresolved.
  virtual void Finished(TComponent* Root, std::vector<TLoaderLinkProblem>& Problems) = 0;
};

// Registers a hook for every later load (once per hook; the hook must live as
// long as the process).
void RegisterComponentLoaderHook(TComponentLoaderHook* Hook);

class TComponentLoader {
 public:
  explicit TComponentLoader(TComponent* Root);

  // Loads a description in text form into the window.
  void LoadFromText(const std::string& Text);
  void LoadFromText(const char* Text, size_t Size);
  // Loads a description in binary form; Lines (optional) maps stream offsets
  // to the text lines that errors name.
  void LoadFromBinary(const std::vector<uint8_t>& Data, const TLineMap* Lines = nullptr);

  // The components the last successful load created, in creation order.
  const std::vector<TComponent*>& Created() const { return FCreated; }

 private:
  TComponent* FRoot;
  std::vector<TComponent*> FCreated;
};

// TComponentLoader(Root).LoadFromText(Text).
void LoadComponentFromText(TComponent* Root, const std::string& Text);
