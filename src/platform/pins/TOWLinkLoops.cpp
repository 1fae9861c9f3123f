#include "TOWLinkLoops.h"

#include <algorithm>
#include <map>

#include "PropertyTable.h"
#include "TComponent.h"
#include "TOWPins.h"

namespace {

// Every source pin a component publishes, directly or in a pin list.
void AddSourcePins(TComponent& Component, std::vector<TOWSourcePin*>& Sources) {
  TPropList props;
  Component.GetPublishedProperties(props);
  auto add = [&](TPersistent* Object) {
    auto* source = dynamic_cast<TOWSourcePin*>(Object);
    if (source != nullptr && std::find(Sources.begin(), Sources.end(), source) == Sources.end())
      Sources.push_back(source);
  };
  for (const TPropInfo& prop : props) {
    if (!prop.Object) continue;
    TPersistent* object = prop.Object(Component);
    if (auto* list = dynamic_cast<TOWPinList*>(object)) {
      for (int i = 0; i < list->Count(); ++i) add(list->Pins(i));
    } else {
      add(object);
    }
  }
}

std::string ComponentName(const TOWSourcePin* Pin) {
  const TComponent* owner = Pin->OwnerComponent();
  if (owner == nullptr) return "a " + Pin->ClassName();
  return owner->Name().empty() ? "a " + owner->ClassName() : owner->Name();
}

}  // namespace

TOWLinkLoop FindLinkLoop(TComponent* Root) {
  std::vector<TOWSourcePin*> sources;
  for (int i = 0; i < Root->ComponentCount(); ++i) AddSourcePins(*Root->Components(i), sources);
  // Which source pins each sink pin feeds within its component.
  std::map<const TOWSinkPin*, std::vector<TOWSourcePin*>> derived;
  for (TOWSourcePin* source : sources) {
    TOWFunctionSinkPinList& inputs = source->FunctionSinkPins();
    for (int i = 0; i < inputs.Count(); ++i) derived[inputs.Pins(i)].push_back(source);
  }

  // Depth first over source pins; a link to a source on the current path
  // closes a loop. Iterative, so a long chain cannot exhaust the stack.
  enum class TMark { New, OnPath, Done };
  std::map<const TOWSourcePin*, TMark> marks;
  struct TFrame {
    TOWSourcePin* Source;
    int Sink = 0;
    size_t Next = 0;  // index into the derived sources of the current sink
  };
  for (TOWSourcePin* start : sources) {
    if (marks[start] != TMark::New) continue;
    std::vector<TFrame> path{{start}};
    marks[start] = TMark::OnPath;
    while (!path.empty()) {
      TFrame& frame = path.back();
      if (frame.Sink >= frame.Source->SinkCount()) {
        marks[frame.Source] = TMark::Done;
        path.pop_back();
        continue;
      }
      TOWSinkPin* sink = frame.Source->Sinks(frame.Sink);
      auto it = derived.find(sink);
      if (it == derived.end() || frame.Next >= it->second.size()) {
        ++frame.Sink;
        frame.Next = 0;
        continue;
      }
      TOWSourcePin* next = it->second[frame.Next++];
      const TMark mark = marks[next];
      if (mark == TMark::OnPath) {
        TOWLinkLoop loop;
        auto first = std::find_if(path.begin(), path.end(),
                                  [&](const TFrame& f) { return f.Source == next; });
        for (auto f = first; f != path.end(); ++f) loop.Sources.push_back(f->Source);
        loop.ClosingSink = sink;
        return loop;
      }
      if (mark == TMark::New) {
        marks[next] = TMark::OnPath;
        path.push_back({next});
      }
    }
  }
  return {};
}

std::string DescribeLinkLoop(const TOWLinkLoop& Loop) {
  std::string text;
  for (const TOWSourcePin* source : Loop.Sources) text += ComponentName(source) + " -> ";
  if (!Loop.Sources.empty()) text += ComponentName(Loop.Sources.front());
  return text;
}
