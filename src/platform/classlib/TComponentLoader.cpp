/*
 * Loads a description into an existing root component. TLoadRun checks that the root object's
 * class matches the root, creates each nested object through the class registry with the root as
 * owner, and applies every stored property. It checks that each value was consumed whole, and asks
 * registered hooks for link problems after each object and at the end. Any failure frees what the
 * load created and clears csLoading. Errors are raised as EDescriptionError naming the object, the
 * property and the text line. Loaded runs, root first and then created components in creation
 * order, only after reading and link checks succeed.
 */
#include "TComponentLoader.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "ClassLibError.h"
#include "SysUtils.h"
#include "TClassRegistry.h"
#include "TComponent.h"
#include "TFiler.h"
#include "TPropertyReader.h"

namespace {

// Deeper nesting of objects than this is taken for a damaged stream.
constexpr int MaxObjectNesting = 256;

// Allocated once and never freed, so hooks registered from static initializers, or used during
// shutdown, find a live mutex and list.
std::mutex& HookMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::vector<TComponentLoaderHook*>& Hooks() {
  static auto* hooks = new std::vector<TComponentLoaderHook*>();
  return *hooks;
}

std::vector<TComponentLoaderHook*> CurrentHooks() {
  std::lock_guard<std::mutex> lock(HookMutex());
  // The copy is taken under the lock; a load uses the hooks present when it started.
  return Hooks();
}

// Name is Head or starts with Head followed by a full stop ("InputPin.SourcePin").
bool NamesProperty(const std::string& Name, const std::string& Head) {
  // For example, with Head "InputPin", "InputPin.SourcePin" and "inputpin" match, but "InputPins"
  // does not.
  if (Name.size() < Head.size()) return false;
  if (!SameText(Name.substr(0, Head.size()), Head)) return false;
  return Name.size() == Head.size() || Name[Head.size()] == '.';
}

std::vector<std::string> SplitPath(const std::string& Path) {
  // For example, "W.A.Pin" gives ["W","A","Pin"], "" gives [""], and "a..b" gives ["a","","b"].
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = Path.find('.', start);
    parts.push_back(Path.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// One load: the reader, what it created, and where in the text it is, so
// that a fault names the object, the property and the line.
class TLoadRun {
 public:
  TLoadRun(TComponent* Root, const std::vector<uint8_t>& Data, const TLineMap* Lines)
      : FRoot(Root), R(Data), FLines(Lines), FHooks(CurrentHooks()) {
    // The root is what event properties ask for method addresses.
    R.SetRoot(Root);
    FRootName = Root->Name();
    FObject = FRootName;
  }

  void Run() {
    FRoot->SetLoading(true);
    try {
      SkipSignature();
      ReadObject(nullptr, 0);
      FObject = FRootName;
      FProperty.clear();
      // Bytes left after the root object's closing list end are a fault.
      if (R.Position() != R.Size())
        throw EReadError("Data after the end of the window's object (position " +
                         std::to_string(R.Position()) + ")");
      CheckLinks();
    } catch (const EDescriptionError&) {
      Abandon();
      throw;
    } catch (const std::exception& e) {
      Abandon();
      throw EDescriptionError(FObject, FProperty, FLine, e.what());
    } catch (...) {
      Abandon();
      throw;
    }
    // RunLoaded is outside the try because it abandons and reports on its own.
    RunLoaded();
  }

  std::vector<TComponent*> Created;

 private:
  struct TPropertyLine {
    TComponent* Component;
    std::string Name;
    int Line;
  };

  TComponent* FRoot;
  TReader R;
  const TLineMap* FLines;
  std::vector<TComponentLoaderHook*> FHooks;
  std::string FRootName;
  // Where reading is, for messages.
  std::string FObject;
  std::string FProperty;
  int FLine = 0;
  std::vector<TPropertyLine> FPropertyLines;
  std::vector<std::pair<TComponent*, int>> FObjectLines;

  int LineAt(size_t Offset) const { return FLines != nullptr ? FLines->LineAt(Offset) : 0; }

  std::string PathOf(const std::string& Name, const std::string& ClassName) const {
    return FRootName + "." + (Name.empty() ? "(" + ClassName + ")" : Name);
  }

  void SkipSignature() {
    // With fewer than 4 bytes there is no signature. Otherwise, 4 bytes that are not "TPF0" are
    // rewound and read as the object.
    if (R.Size() < 4) return;
    std::string sig;
    for (int i = 0; i < 4; ++i) sig += static_cast<char>(R.ReadByte());
    if (sig != "TPF0") R.SetPosition(0);
  }

  void ReadObject(TComponent* Parent, int Depth) {
    if (Depth > MaxObjectNesting) throw EReadError("Objects nested too deeply");
    const size_t at = R.Position();
    const int line = LineAt(at);
    FLine = line;
    FProperty.clear();
    // A value byte whose top four bits are all set is refused before any name is read.
    if ((R.NextValue() & 0xF0) == 0xF0)
      throw EReadError("Inherited and inline objects are not supported");
    const std::string className = R.ReadShortString();
    const std::string name = R.ReadShortString();

    TComponent* component;
    // The root object is not created: it must match the given root's class ignoring case, and only
    // its name is taken.
    if (Parent == nullptr) {
      if (!name.empty()) FRootName = name;
      FObject = FRootName.empty() ? className : FRootName;
      if (!SameText(className, FRoot->ClassName()))
        throw EReadError("The description is of a " + className + ", but the window is a " +
                         FRoot->ClassName());
      if (!name.empty()) FRoot->SetName(name);
      component = FRoot;
    } else {
      FObject = PathOf(name, className);
      // The window owns every component, whichever object it is nested in.
      component = TClassRegistry::Instance().Create(className, FRoot);
      // Recorded before SetName, which may raise on a duplicate name, so Abandon still frees the
      // component.
      Created.push_back(component);
      component->SetLoading(true);
      component->SetName(name);
      component->SetParentComponent(Parent);
    }
    FObjectLines.emplace_back(component, line);
    const std::string objectPath = FObject;

    while (!R.EndOfList()) {
      FProperty.clear();
      FLine = LineAt(R.Position());
      const std::string property = R.ReadShortString();
      FProperty = property;
      // Recorded so that ReportLink can point at the line where a pin's link was stored.
      FPropertyLines.push_back({component, property, FLine});
      // A reader that leaves part of its value behind would make the rest of
      // the stream unreadable: find the value's end first and check it.
      const size_t valueStart = R.Position();
      R.SkipValue();
      const size_t valueEnd = R.Position();
      R.SetPosition(valueStart);
      ReadPropertyValue(*component, property, R);
      if (R.Position() != valueEnd)
        throw EReadError("The value of " + property + " was not read whole (" +
                         std::to_string(R.Position() - valueStart) + " of " +
                         std::to_string(valueEnd - valueStart) + " bytes)");
    }
    FProperty.clear();
    FLine = line;
    // This ends the property list; the list of nested objects follows.
    R.ReadListEnd();

    std::vector<TLoaderLinkProblem> problems;
    // Hooks receive the root, not the object just read, and only the first problem is reported.
    for (TComponentLoaderHook* hook : FHooks) hook->ObjectRead(FRoot, problems);
    if (!problems.empty()) ReportLink(problems.front());

    while (!R.EndOfList()) {
      ReadObject(component, Depth + 1);
      // The nested call overwrote the location, so it is restored for errors at this object's list
      // end.
      FObject = objectPath;
      FProperty.clear();
      FLine = line;
    }
    R.ReadListEnd();
  }

  void CheckLinks() {
    std::vector<TLoaderLinkProblem> problems;
    for (TComponentLoaderHook* hook : FHooks) hook->Finished(FRoot, problems);
    if (!problems.empty()) ReportLink(problems.front());
  }

  // Names the object, the stored property and the line that hold the link.
  [[noreturn]] void ReportLink(const TLoaderLinkProblem& Problem) {
    std::string reason = Problem.Reason;
    // Prefixes the far end's path unless the reason already names it.
    if (!Problem.FarPath.empty() && reason.find(Problem.FarPath) == std::string::npos)
      reason = "link to " + Problem.FarPath + ": " + reason;
    const std::vector<std::string> parts = SplitPath(Problem.PinPath);
    // PinPath is taken as root, component, pin. Fewer than three parts are reported at the current
    // read position.
    if (parts.size() < 3) throw EDescriptionError(FObject, FProperty, FLine, reason);
    const std::string& componentName = parts[1];
    const std::string& pinName = parts[2];
    TComponent* component = FRoot->FindComponent(componentName);
    std::string object = FRootName + "." + componentName;
    // For example, PinPath "W.A.InputPin" picks the first stored property of A named "InputPin" or
    // "InputPin.…", and throws with that property's line.
    for (const TPropertyLine& p : FPropertyLines)
      if (p.Component == component && NamesProperty(p.Name, pinName))
        throw EDescriptionError(object, p.Name, p.Line, reason);
    int line = 0;
    for (const auto& [c, l] : FObjectLines)
      if (c == component) line = l;
    throw EDescriptionError(object, pinName, line, reason);
  }

  bool OwnedByRoot(TComponent* Component) const {
    for (int i = 0; i < FRoot->ComponentCount(); ++i)
      if (FRoot->Components(i) == Component) return true;
    return false;
  }

  // Frees what this load created, last first, and leaves the window as a
  // window that never started loading.
  void Abandon() {
    for (auto it = Created.rbegin(); it != Created.rend(); ++it)
      if (OwnedByRoot(*it)) (*it)->Free();
    Created.clear();
    // Cleared last, so the root is no longer marked loading after a failed load.
    FRoot->SetLoading(false);
  }

  void RunLoaded() {
    // Declared outside the try so that the handler can see how far the Loaded calls got.
    size_t i = 0;
    try {
      FRoot->Loaded();
      for (; i < Created.size(); ++i) Created[i]->Loaded();
    } catch (const std::exception& e) {
      TComponent* failed = i < Created.size() ? Created[i] : FRoot;
      std::string object =
          failed == FRoot ? FRootName : PathOf(failed->Name(), failed->ClassName());
      int line = 0;
      for (const auto& [c, l] : FObjectLines)
        if (c == failed) line = l;
      // Loaded may already have run on some components; they are freed all the same.
      Abandon();
      throw EDescriptionError(object, "", line, std::string("After loading: ") + e.what());
    } catch (...) {
      Abandon();
      throw;
    }
  }
};

}  // namespace

void RegisterComponentLoaderHook(TComponentLoaderHook* Hook) {
  if (Hook == nullptr) return;
  std::lock_guard<std::mutex> lock(HookMutex());
  auto& hooks = Hooks();
  // Adding a hook twice keeps one entry; hooks are never removed.
  if (std::find(hooks.begin(), hooks.end(), Hook) == hooks.end()) hooks.push_back(Hook);
}

TComponentLoader::TComponentLoader(TComponent* Root) : FRoot(Root) {
  if (Root == nullptr) throw EReadError("A description is loaded into a window, not into nil");
}

void TComponentLoader::LoadFromText(const std::string& Text) {
  // Conversion keeps a line map, so faults name lines of Text.
  TObjectBinary binary = ObjectTextToBinary(Text);
  LoadFromBinary(binary.Data, &binary.Lines);
}

void TComponentLoader::LoadFromText(const char* Text, size_t Size) {
  LoadFromText(std::string(Text, Size));
}

void TComponentLoader::LoadFromBinary(const std::vector<uint8_t>& Data, const TLineMap* Lines) {
  // Cleared first, so after a failed load FCreated is empty.
  FCreated.clear();
  TLoadRun run(FRoot, Data, Lines);
  run.Run();
  // Only reached when Run returned normally.
  FCreated = std::move(run.Created);
}

void LoadComponentFromText(TComponent* Root, const std::string& Text) {
  TComponentLoader(Root).LoadFromText(Text);
}
