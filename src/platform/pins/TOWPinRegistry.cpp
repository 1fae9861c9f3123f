#include "TOWPinRegistry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "SysUtils.h"
#include "TComponent.h"
#include "TComponentLoader.h"
#include "TFiler.h"
#include "TOWLinkLoops.h"
#include "TOWPins.h"

// All registries, by window. One mutex guards the map and every registry's
// held links; it is never held while a link is joined (joining runs handlers).
struct TOWPinRegistries {
  static std::mutex& Mutex() {
    static std::mutex* m = new std::mutex();  // never destroyed: pins may outlive statics
    return *m;
  }
  static std::map<TComponent*, std::unique_ptr<TOWPinRegistry>>& Map() {
    static auto* map = new std::map<TComponent*, std::unique_ptr<TOWPinRegistry>>();
    return *map;
  }
  static TOWPinRegistry* Make(TComponent* Root) { return new TOWPinRegistry(Root); }
};

namespace {

std::string Trim(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && std::isspace(static_cast<unsigned char>(S[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(S[e - 1]))) --e;
  return S.substr(b, e - b);
}

bool StartsWithText(const std::string& S, const std::string& Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

// A decimal index of at most 9 digits (no sign), or -1.
int ParseIndex(const std::string& Digits) {
  if (Digits.empty() || Digits.size() > 9) return -1;
  int value = 0;
  for (char c : Digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct TPathParts {
  std::string Window;
  std::string Component;
  std::string Property;
  int Index = -1;  // pin-list member, or -1 for a plain pin
};

[[noreturn]] void BadPath(const std::string& Path, const std::string& Why) {
  throw EReadError("Invalid pin path \"" + Path + "\": " + Why);
}

TPathParts ParsePath(const std::string& Path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = Path.find('.', start);
    parts.push_back(Trim(Path.substr(start, dot == std::string::npos ? dot : dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3 && parts.size() != 4)
    BadPath(Path, "expected Window.Component.Pin or Window.Component.PinList.Member");
  for (const auto& p : parts)
    if (p.empty()) BadPath(Path, "a name is empty");
  TPathParts result{parts[0], parts[1], parts[2]};
  if (parts.size() == 4) {
    const std::string& member = parts[3];
    if (StartsWithText(member, "_Pin")) {
      result.Index = ParseIndex(member.substr(4));
    } else if (StartsWithText(member, "Pin")) {
      std::string rest = Trim(member.substr(3));
      if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']')
        result.Index = ParseIndex(Trim(rest.substr(1, rest.size() - 2)));
    }
    if (result.Index < 0) BadPath(Path, "a pin-list member is _Pin<index> or Pin [<index>]");
  }
  return result;
}

// The published property of the pin's owner that holds the pin (Index -1) or
// the pin list that holds it (Index = its place there).
bool FindPinProperty(const TOWPin* Pin, std::string& Property, int& Index) {
  TComponent* owner = Pin->OwnerComponent();
  if (owner == nullptr) return false;
  for (const TPropInfo& info : owner->PublishedProperties()) {
    if (info.Kind != TPropKind::Class || !info.Object) continue;
    TPersistent* object = info.Object(*owner);
    if (object == nullptr) continue;
    if (object == Pin) {
      Property = info.Name;
      Index = -1;
      return true;
    }
    if (auto* list = dynamic_cast<TOWPinList*>(object)) {
      int i = list->IndexOf(Pin);
      if (i >= 0) {
        Property = info.Name;
        Index = i;
        return true;
      }
    }
  }
  return false;
}

std::string PathOf(const TOWPin* Pin, bool Display) {
  std::string property;
  int index = -1;
  if (Pin == nullptr || !FindPinProperty(Pin, property, index)) return {};
  TComponent* owner = Pin->OwnerComponent();
  std::string path;
  if (owner->Owner() != nullptr) path = owner->Owner()->Name() + ".";
  path += owner->Name() + "." + property;
  if (index >= 0)
    path += Display ? ".Pin [" + std::to_string(index) + "]" : "._Pin" + std::to_string(index);
  return path;
}

}  // namespace

TOWPinRegistry& TOWPinRegistry::ForRoot(TComponent* Root) {
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  auto& slot = TOWPinRegistries::Map()[Root];
  if (!slot) slot.reset(TOWPinRegistries::Make(Root));
  return *slot;
}

TOWPinRegistry& TOWPinRegistry::Of(const TFiler& Filer) {
  if (Filer.Root() == nullptr)
    throw EReadError("Pin links are read only within a window: the reader has no root component");
  return ForRoot(Filer.Root());
}

void TOWPinRegistry::Release(TComponent* Root) {
  std::unique_ptr<TOWPinRegistry> registry;
  {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    auto& map = TOWPinRegistries::Map();
    auto it = map.find(Root);
    if (it != map.end()) {
      registry = std::move(it->second);
      map.erase(it);
    }
  }
  TOWStateDispatcher::ReleaseScope(Root);
}

TOWPin* TOWPinRegistry::FindPin(const std::string& Path) const {
  TPathParts parts = ParsePath(Path);
  if (FRoot == nullptr) return nullptr;
  if (!FRoot->Name().empty() && !SameText(parts.Window, FRoot->Name()))
    throw EReadError("Pin path \"" + Path + "\" names the window " + parts.Window +
                     ", but the pins are looked up in " + FRoot->Name());
  TComponent* component = FRoot->FindComponent(parts.Component);
  if (component == nullptr) return nullptr;
  TPropList props = component->PublishedProperties();
  const TPropInfo* info = FindProp(props, parts.Property);
  if (info == nullptr || !info->Object)
    throw EReadError("Pin path \"" + Path + "\": " + component->Name() + " (" +
                     component->ClassName() + ") has no pin or pin list named " + parts.Property);
  TPersistent* object = info->Object(*component);
  if (object == nullptr) return nullptr;
  if (parts.Index < 0) {
    auto* pin = dynamic_cast<TOWPin*>(object);
    if (pin == nullptr)
      throw EReadError("Pin path \"" + Path + "\": " + component->Name() + "." + info->Name +
                       " is not a pin");
    return pin;
  }
  auto* list = dynamic_cast<TOWPinList*>(object);
  if (list == nullptr)
    throw EReadError("Pin path \"" + Path + "\": " + component->Name() + "." + info->Name +
                     " is not a pin list");
  if (parts.Index >= list->Count()) return nullptr;
  return list->Pins(parts.Index);
}

TOWPin* TOWPinRegistry::TryFindPin(const std::string& Path) const {
  try {
    return FindPin(Path);
  } catch (const EClassLibError&) {
    return nullptr;
  }
}

void TOWPinRegistry::LinkSink(TOWSinkPin* Sink, const std::string& SourcePath) {
  Link(Sink, true, SourcePath);
}

void TOWPinRegistry::LinkSource(TOWSourcePin* Source, const std::string& SinkPath) {
  Link(Source, false, SinkPath);
}

void TOWPinRegistry::Link(TOWPin* Known, bool KnownIsSink, const std::string& FarPath) {
  if (Known == nullptr) throw EReadError("Pin link to \"" + FarPath + "\" from nil");
  TOWPin* far = FindPin(FarPath);
  if (far != nullptr) {
    Join(Known, KnownIsSink, far, FarPath);
    return;
  }
  const std::string path = PinPath(Known);
  if (!path.empty() && TryFindPin(path) == Known) {
    Hold(path, KnownIsSink, FarPath, true);
    return;
  }
  // A pin that no path leads to yet (a collection item's pin, which its
  // component lists once the collection is read whole) is named by its path
  // at the next RetryPending, when the loader has read the pin's object.
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  for (const TUnnamed& u : FUnnamed)
    if (u.Pin == Known && SameText(u.FarPath, FarPath)) return;
  FUnnamed.push_back({Known, Known->Describe(), KnownIsSink, FarPath});
}

std::string TOWPinRegistry::PathInWindow(const TOWPin* Pin) const {
  // Compares addresses only: the pin may be gone.
  if (FRoot == nullptr) return {};
  for (int c = 0; c < FRoot->ComponentCount(); ++c) {
    TComponent* component = FRoot->Components(c);
    for (const TPropInfo& info : component->PublishedProperties()) {
      if (info.Kind != TPropKind::Class || !info.Object) continue;
      TPersistent* object = info.Object(*component);
      auto* list = dynamic_cast<TOWPinList*>(object);
      const bool found = list != nullptr
                             ? list->IndexOf(Pin) >= 0
                             : object != nullptr && dynamic_cast<TOWPin*>(object) == Pin;
      if (!found) continue;
      return PathOf(
          list != nullptr ? list->Pins(list->IndexOf(Pin)) : dynamic_cast<TOWPin*>(object), false);
    }
  }
  return {};
}

void TOWPinRegistry::NameUnnamed() {
  std::vector<TUnnamed> unnamed;
  {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    unnamed.swap(FUnnamed);
  }
  const TUnnamed* lost = nullptr;
  for (const TUnnamed& u : unnamed) {
    const std::string path = PathInWindow(u.Pin);
    if (!path.empty())
      Hold(path, u.KnownIsSink, u.FarPath, true);
    else if (lost == nullptr)
      lost = &u;
  }
  if (lost != nullptr)
    throw EReadError("Cannot hold the link of " + lost->Text + " to \"" + lost->FarPath +
                     "\" until that pin exists: the pin is not found by a path in this window");
}

void TOWPinRegistry::Hold(const std::string& KnownPath, bool KnownIsSink,
                          const std::string& FarPath, bool KnownExists) {
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  for (const TPending& p : FPending)
    if (SameText(p.KnownPath, KnownPath) && SameText(p.FarPath, FarPath)) return;
  FPending.push_back({FNextId++, KnownPath, KnownIsSink, FarPath, KnownExists});
}

void TOWPinRegistry::LinkMember(const std::string& MemberPath, bool MemberIsSink,
                                const std::string& FarPath) {
  ParsePath(MemberPath);
  if (TOWPin* member = FindPin(MemberPath)) {
    Link(member, MemberIsSink, FarPath);
    return;
  }
  Hold(MemberPath, MemberIsSink, FarPath, false);
}

bool TOWPinRegistry::Join(TOWPin* Known, bool KnownIsSink, TOWPin* Far,
                          const std::string& FarPath) {
  TOWSourcePin* source = nullptr;
  TOWSinkPin* sink = nullptr;
  if (KnownIsSink) {
    sink = static_cast<TOWSinkPin*>(Known);
    source = dynamic_cast<TOWSourcePin*>(Far);
    if (source == nullptr)
      throw EReadError(Known->Describe() + " names \"" + FarPath +
                       "\" as its source, which is not a source pin");
  } else {
    source = static_cast<TOWSourcePin*>(Known);
    sink = dynamic_cast<TOWSinkPin*>(Far);
    if (sink == nullptr)
      throw EReadError(Known->Describe() + " names \"" + FarPath +
                       "\" as a sink, which is not a sink pin");
  }
  bool joined = false;
  if (!source->IsLinkedTo(sink)) {
    source->Connect(sink);  // the Boolean hand-over happens here
    joined = true;
  }
  // A link held from its other end is the same link: drop it.
  std::vector<TPending> candidates;
  {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    candidates = FPending;
  }
  std::vector<uint64_t> drop;
  for (const TPending& p : candidates) {
    TOWPin* known = TryFindPin(p.KnownPath);
    if (known != source && known != sink) continue;
    TOWPin* far = TryFindPin(p.FarPath);
    if ((known == source && far == sink) || (known == sink && far == source)) drop.push_back(p.Id);
  }
  if (!drop.empty()) {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    FPending.erase(std::remove_if(FPending.begin(), FPending.end(),
                                  [&](const TPending& p) {
                                    return std::find(drop.begin(), drop.end(), p.Id) != drop.end();
                                  }),
                   FPending.end());
  }
  return joined;
}

void TOWPinRegistry::JoinState(TOWPin* Pin, const std::string& Name) {
  if (Pin != nullptr) Pin->JoinState(FRoot, Name);
}

std::vector<TOWPinRegistry::TPending> TOWPinRegistry::Held() const {
  std::vector<TPending> held;
  {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    held = FPending;
  }
  // A link held for a pin that existed goes with that pin: once its path no
  // longer leads to a pin, the pin is gone (a pin-list member still to come is
  // not gone).
  std::erase_if(held, [&](const TPending& p) {
    return p.KnownExisted && TryFindPin(p.KnownPath) == nullptr;
  });
  return held;
}

void TOWPinRegistry::Drop(uint64_t Id) {
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  std::erase_if(FPending, [&](const TPending& q) { return q.Id == Id; });
}

int TOWPinRegistry::RetryPending() {
  NameUnnamed();
  std::vector<TPending> pending = Held();
  {
    // Links whose pin has gone are dropped for good.
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    std::erase_if(FPending, [&](const TPending& p) {
      return p.KnownExisted && std::none_of(pending.begin(), pending.end(),
                                            [&](const TPending& q) { return q.Id == p.Id; });
    });
  }
  int joined = 0;
  for (const TPending& p : pending) {
    {
      // Joining an earlier one may have dropped this one.
      std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
      if (std::none_of(FPending.begin(), FPending.end(),
                       [&](const TPending& q) { return q.Id == p.Id; }))
        continue;
    }
    // The pin that named the link must exist (a pin-list member may not yet),
    // in the direction of its stored link.
    TOWPin* known = FindPin(p.KnownPath);
    if (known == nullptr) continue;
    const bool isSink = dynamic_cast<TOWSinkPin*>(known) != nullptr;
    if (isSink != p.KnownIsSink)
      throw EReadError("Pin path \"" + p.KnownPath + "\" names a " + (isSink ? "sink" : "source") +
                       " pin, but its stored link is that of a " +
                       (p.KnownIsSink ? "sink" : "source"));
    TOWPin* far = FindPin(p.FarPath);
    if (far == nullptr) continue;
    Drop(p.Id);
    if (Join(known, p.KnownIsSink, far, p.FarPath)) ++joined;
  }
  return joined;
}

int TOWPinRegistry::PendingCount() const {
  size_t unnamed;
  {
    std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
    unnamed = FUnnamed.size();
  }
  return static_cast<int>(Held().size() + unnamed);
}

std::vector<std::string> TOWPinRegistry::PendingLinks() const {
  std::vector<std::string> result;
  for (const TPending& p : Held()) result.push_back(p.KnownPath + " -> " + p.FarPath);
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  for (const TUnnamed& u : FUnnamed) result.push_back(u.Text + " -> " + u.FarPath);
  return result;
}

std::string TOWPinRegistry::PinPath(const TOWPin* Pin) {
  return PathOf(Pin, false);
}

std::string TOWPinRegistry::PinDisplayPath(const TOWPin* Pin) {
  return PathOf(Pin, true);
}

// ---------------------------------------------------------------------------
// While a description loads, the loader asks after each object for the held
// links whose far end exists now, and at the end for those that never
// resolved. Runs on the loading (main) thread.

namespace {

struct THeldLink {
  std::string PinPath;
  std::string FarPath;
  bool operator==(const THeldLink&) const = default;
};

// PendingLinks() gives "<known pin> -> <far path>".
std::vector<THeldLink> HeldLinks(const TOWPinRegistry& Registry) {
  std::vector<THeldLink> links;
  for (const std::string& text : Registry.PendingLinks()) {
    size_t arrow = text.find(" -> ");
    if (arrow == std::string::npos)
      links.push_back({text, std::string()});
    else
      links.push_back({text.substr(0, arrow), text.substr(arrow + 4)});
  }
  return links;
}

// The window's registry if it has one; loading must not create one for a
// window without links.
TOWPinRegistry* ExistingRegistry(TComponent* Root) {
  std::lock_guard<std::mutex> lock(TOWPinRegistries::Mutex());
  auto& map = TOWPinRegistries::Map();
  auto it = map.find(Root);
  return it != map.end() ? it->second.get() : nullptr;
}

class TPinLoaderHook : public TComponentLoaderHook {
 public:
  void ObjectRead(TComponent* Root, std::vector<TLoaderLinkProblem>& Problems) override {
    TOWPinRegistry* registry = ExistingRegistry(Root);
    if (registry == nullptr || registry->PendingCount() == 0) return;
    const std::vector<THeldLink> before = HeldLinks(*registry);
    try {
      registry->RetryPending();
    } catch (const std::exception& e) {
      Problems.push_back(Culprit(*registry, before, e.what()));
    }
  }

  void Finished(TComponent* Root, std::vector<TLoaderLinkProblem>& Problems) override {
    TOWPinRegistry* registry = ExistingRegistry(Root);
    if (registry == nullptr) return;
    for (const THeldLink& link : HeldLinks(*registry))
      Problems.push_back(
          {link.PinPath, link.FarPath, "the pin " + link.FarPath + " does not exist"});
    // Every operation sent into a loop of links would come round without
    // end, and one sent into a chain too long would overflow the stack of
    // the thread that sends it. The links were joined unchecked while the
    // description loaded (TOWSourcePin::Connect leaves them to this).
    const TOWLinkCheck check = CheckLinks(Root);
    if (!check.Passed())
      Problems.push_back(
          {TOWPinRegistry::PinPath(check.ProblemSink()), std::string(), check.Problem()});
  }

 private:
  // RetryPending stops at the first link it cannot join. That is a held link
  // whose path cannot be looked up (it stays held), or else the last one it
  // took out of the held list to join.
  static TLoaderLinkProblem Culprit(const TOWPinRegistry& Registry,
                                    const std::vector<THeldLink>& Before, const std::string& Why) {
    const std::vector<THeldLink> after = HeldLinks(Registry);
    auto held = [&](const THeldLink& l) {
      return std::find(after.begin(), after.end(), l) != after.end();
    };
    for (const THeldLink& link : Before) {
      if (!held(link)) continue;
      try {
        Registry.FindPin(link.FarPath);
      } catch (const std::exception&) {
        return {link.PinPath, link.FarPath, Why};
      }
    }
    for (auto it = Before.rbegin(); it != Before.rend(); ++it) {
      if (held(*it)) continue;
      try {
        if (Registry.FindPin(it->FarPath) != nullptr) return {it->PinPath, it->FarPath, Why};
      } catch (const std::exception&) {
      }
    }
    return {std::string(), std::string(), Why};
  }
};

const bool PinLoaderHookRegistered = [] {
  static TPinLoaderHook hook;
  RegisterComponentLoaderHook(&hook);
  return true;
}();

}  // namespace
