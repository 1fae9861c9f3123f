#include "TOWLinkLoops.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>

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

// "ALAudioMixer1 -> ALDelayLine1 -> ALAudioMixer1": the components of the
// loop by name, the first one again at the end.
std::string DescribeLinkLoop(const TOWLinkLoop& Loop) {
  std::string text;
  for (const TOWSourcePin* source : Loop.Sources) text += ComponentName(source) + " -> ";
  if (!Loop.Sources.empty()) text += ComponentName(Loop.Sources.front());
  return text;
}

bool SendsAStream(const TOWSourcePin* Source) {
  return dynamic_cast<const TOWBoolSourcePin*>(Source) == nullptr;
}

// The links as a graph of source pins: an edge leads from a source through a
// sink it feeds to each source that derives from that sink. A new link, not
// made yet, can be taken as made.
class TLinkGraph {
 public:
  struct TEdge {
    TOWSinkPin* Sink;
    TOWSourcePin* To;
  };

  TLinkGraph(TOWSourcePin* NewSource = nullptr, TOWSinkPin* NewSink = nullptr)
      : FNewSource(NewSource), FNewSink(NewSink) {}

  // Reads which of the component's sources derive from which sinks (the
  // components of a sink are read when the sink is first met).
  void ReadComponent(TComponent* Component, std::vector<TOWSourcePin*>* Sources = nullptr) {
    if (Component == nullptr || !FRead.insert(Component).second) return;
    std::vector<TOWSourcePin*> sources;
    AddSourcePins(*Component, sources);
    for (TOWSourcePin* source : sources) {
      TOWFunctionSinkPinList& inputs = source->FunctionSinkPins();
      for (int i = 0; i < inputs.Count(); ++i) FDerived[inputs.Pins(i)].push_back(source);
    }
    if (Sources != nullptr) Sources->insert(Sources->end(), sources.begin(), sources.end());
  }

  const std::vector<TEdge>& Edges(TOWSourcePin* From) {
    auto found = FEdges.find(From);
    if (found != FEdges.end()) return found->second;
    std::vector<TOWSinkPin*> sinks = From->LinkedSinks();
    if (From == FNewSource && std::find(sinks.begin(), sinks.end(), FNewSink) == sinks.end())
      sinks.push_back(FNewSink);
    std::vector<TEdge> edges;
    for (TOWSinkPin* sink : sinks) {
      ReadComponent(sink->OwnerComponent());
      auto derived = FDerived.find(sink);
      if (derived == FDerived.end()) continue;
      for (TOWSourcePin* to : derived->second) edges.push_back({sink, to});
    }
    return FEdges.emplace(From, std::move(edges)).first->second;
  }

 private:
  TOWSourcePin* FNewSource;
  TOWSinkPin* FNewSink;
  std::unordered_set<TComponent*> FRead;
  std::unordered_map<const TOWSinkPin*, std::vector<TOWSourcePin*>> FDerived;
  std::unordered_map<const TOWSourcePin*, std::vector<TEdge>> FEdges;
};

// The sources reachable from Starts, split into groups that lead round to
// one another (strongly connected; Tarjan's method, iterative so that a long
// chain cannot exhaust the stack). A group is listed after every group it
// leads to.
struct TGroups {
  std::vector<std::vector<TOWSourcePin*>> Members;
  std::unordered_map<const TOWSourcePin*, size_t> GroupOf;
  // The order in which the search first met each source (Starts first).
  std::unordered_map<const TOWSourcePin*, size_t> Met;
};

TGroups FindGroups(TLinkGraph& Graph, const std::vector<TOWSourcePin*>& Starts) {
  TGroups groups;
  std::unordered_map<const TOWSourcePin*, size_t> low;
  std::unordered_set<const TOWSourcePin*> onStack;
  std::vector<TOWSourcePin*> stack;
  struct TFrame {
    TOWSourcePin* Source;
    size_t Next = 0;
  };
  auto meet = [&](TOWSourcePin* Source, std::vector<TFrame>& Path) {
    const size_t index = groups.Met.size();
    groups.Met[Source] = index;
    low[Source] = index;
    stack.push_back(Source);
    onStack.insert(Source);
    Path.push_back({Source});
  };
  for (TOWSourcePin* start : Starts) {
    if (groups.Met.count(start) != 0) continue;
    std::vector<TFrame> path;
    meet(start, path);
    while (!path.empty()) {
      TOWSourcePin* source = path.back().Source;
      const std::vector<TLinkGraph::TEdge>& edges = Graph.Edges(source);
      if (path.back().Next < edges.size()) {
        TOWSourcePin* to = edges[path.back().Next++].To;
        if (groups.Met.count(to) == 0)
          meet(to, path);
        else if (onStack.count(to) != 0)
          low[source] = std::min(low[source], groups.Met[to]);
        continue;
      }
      path.pop_back();
      if (!path.empty()) low[path.back().Source] = std::min(low[path.back().Source], low[source]);
      if (low[source] != groups.Met[source]) continue;
      std::vector<TOWSourcePin*> members;
      TOWSourcePin* member;
      do {
        member = stack.back();
        stack.pop_back();
        onStack.erase(member);
        groups.GroupOf[member] = groups.Members.size();
        members.push_back(member);
      } while (member != source);
      groups.Members.push_back(std::move(members));
    }
  }
  return groups;
}

// The shortest loop from Start back to itself within its group.
TOWLinkLoop LoopThrough(TLinkGraph& Graph, const TGroups& Groups, TOWSourcePin* Start) {
  const size_t group = Groups.GroupOf.at(Start);
  std::unordered_map<const TOWSourcePin*, TOWSourcePin*> cameFrom{{Start, nullptr}};
  std::deque<TOWSourcePin*> queue{Start};
  while (!queue.empty()) {
    TOWSourcePin* source = queue.front();
    queue.pop_front();
    for (const TLinkGraph::TEdge& edge : Graph.Edges(source)) {
      if (edge.To == Start) {
        TOWLinkLoop loop;
        for (TOWSourcePin* s = source; s != nullptr; s = cameFrom[s]) loop.Sources.push_back(s);
        std::reverse(loop.Sources.begin(), loop.Sources.end());
        loop.ClosingSink = edge.Sink;
        return loop;
      }
      if (Groups.GroupOf.at(edge.To) == group && cameFrom.emplace(edge.To, source).second)
        queue.push_back(edge.To);
    }
  }
  return {};
}

TOWLinkCheck Check(TLinkGraph& Graph, const std::vector<TOWSourcePin*>& Starts) {
  TOWLinkCheck check;
  const TGroups groups = FindGroups(Graph, Starts);

  // A stream that comes back to its source: a group of more than one source,
  // or a source that feeds itself, with a stream's source in it. The loop
  // named is the one through the first such source the search met.
  TOWSourcePin* loopStart = nullptr;
  for (const std::vector<TOWSourcePin*>& members : groups.Members) {
    const bool loops =
        members.size() > 1 ||
        std::any_of(Graph.Edges(members.front()).begin(), Graph.Edges(members.front()).end(),
                    [&](const TLinkGraph::TEdge& e) { return e.To == members.front(); });
    if (!loops) continue;
    for (TOWSourcePin* member : members)
      if (SendsAStream(member) &&
          (loopStart == nullptr || groups.Met.at(member) < groups.Met.at(loopStart)))
        loopStart = member;
  }
  if (loopStart != nullptr) {
    check.Loop = LoopThrough(Graph, groups, loopStart);
    return check;
  }

  // The longest chain: each group counts all of its sources, then the
  // longest chain among the groups it leads to (listed before it).
  struct TLongest {
    size_t Stages = 0;
    size_t Next = SIZE_MAX;  // the group the chain goes on to
    TOWSinkPin* Sink = nullptr;
  };
  std::vector<TLongest> longest(groups.Members.size());
  size_t first = SIZE_MAX;
  for (size_t g = 0; g < groups.Members.size(); ++g) {
    TLongest& here = longest[g];
    size_t after = 0;
    for (TOWSourcePin* member : groups.Members[g])
      for (const TLinkGraph::TEdge& edge : Graph.Edges(member)) {
        const size_t to = groups.GroupOf.at(edge.To);
        if (to == g || longest[to].Stages <= after) continue;
        after = longest[to].Stages;
        here.Next = to;
        here.Sink = edge.Sink;
      }
    here.Stages = groups.Members[g].size() + after;
    if (first == SIZE_MAX || here.Stages > longest[first].Stages) first = g;
  }
  for (size_t g = first; g != SIZE_MAX; g = longest[g].Next) {
    const std::vector<TOWSourcePin*>& members = groups.Members[g];
    check.Chain.insert(check.Chain.end(), members.rbegin(), members.rend());
    if (longest[g].Next != SIZE_MAX) check.ChainLastSink = longest[g].Sink;
  }
  return check;
}

}  // namespace

std::string TOWLinkCheck::Problem() const {
  if (!Loop.Sources.empty())
    return "the links make a feedback loop (" + DescribeLinkLoop(Loop) +
           "): every buffer would run round it without end";
  if (Chain.size() > static_cast<size_t>(MaxLinkChainStages))
    return "the links make a chain of " + std::to_string(Chain.size()) + " stages (from " +
           ComponentName(Chain.front()) + " to " + ComponentName(Chain.back()) +
           "), more than the limit of " + std::to_string(MaxLinkChainStages) +
           ": a delivery through it would overflow the delivering thread's stack";
  return {};
}

TOWLinkCheck CheckLinks(TComponent* Root) {
  TLinkGraph graph;
  std::vector<TOWSourcePin*> sources;
  for (int i = 0; i < Root->ComponentCount(); ++i)
    graph.ReadComponent(Root->Components(i), &sources);
  return Check(graph, sources);
}

TOWLinkCheck CheckNewLink(TOWSourcePin* Source, TOWSinkPin* Sink) {
  // Every source upstream of Source, so that the chain through the new link
  // is measured from its beginning.
  std::vector<TOWSourcePin*> starts{Source};
  std::unordered_set<const TOWSourcePin*> seen{Source};
  for (size_t i = 0; i < starts.size(); ++i) {
    TOWFunctionSinkPinList& inputs = starts[i]->FunctionSinkPins();
    for (int k = 0; k < inputs.Count(); ++k) {
      TOWSourcePin* upstream = inputs.Pins(k)->SourcePin();
      if (upstream != nullptr && seen.insert(upstream).second) starts.push_back(upstream);
    }
  }
  TLinkGraph graph(Source, Sink);
  return Check(graph, starts);
}
