// Feedback loops and deep chains among the links of components.
//
// A component's source pin carries a stream that derives from the sink pins
// it lists in FunctionSinkPins (a stage's output from its input, a mixer's
// output from every input). Sends are synchronous: a buffer that enters a
// chain of links runs through every stage of it on one thread, a stack frame
// or so per stage, before the call that sent it returns.
//
// - A chain that leads from a stream's source pin back to itself would run
//   every operation round it without end, and is refused. A loop whose
//   sources are all Boolean is let be: a Boolean source sends only when its
//   value changes, so a change goes round until it meets a source that has
//   the value already. OR gates' loops settle so (a component that inverted
//   a Boolean input would not; none does).
// - A chain of more than MaxLinkChainStages source pins is refused, so that
//   a delivery never runs off the end of the delivering thread's stack.
//
// The loader checks a window's links once its description is read; a
// source's Connect checks the link it is about to make. Both run on the
// thread that links (the main thread); neither costs a delivery anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TComponent;
class TOWSourcePin;
class TOWSinkPin;

// The most source pins one chain of links may pass. Measured per stage (a
// sink's handler, the component's work, its source's send), the largest of
// amplifier, filters, delay line, remover, mixer, channel selector and OR
// gate, over formats, buffers and stops going down and requests going up:
// 0.9 KB in the optimised build, 2.2 KB under AddressSanitizer (a chain of
// amplifiers on a device thread: 0.67 and 1.43 KB a stage; under
// AddressSanitizer 5,800 of them ran and 6,000 overflowed 8 MiB). The threads
// that deliver start with TThread::DeliveryStackSize (8 MiB); the main
// thread's is the shell's stack limit, 8 MiB by default. Under
// AddressSanitizer 1,000 stages take 2.2 MB at most, 3.7 MB where a delivery
// goes down a chain and back up it; the optimised build takes well under
// half that. The stored networks' longest chain has 52 stages.
constexpr int MaxLinkChainStages = 1000;

struct TOWLinkLoop {
  // The source pins of the loop in the order a stream passes them; the
  // first one's stream comes back to it through ClosingSink.
  std::vector<TOWSourcePin*> Sources;
  // The sink pin, fed by the last source, whose component's output is the
  // first source.
  TOWSinkPin* ClosingSink = nullptr;
};

// What the links among a set of components amount to.
struct TOWLinkCheck {
  // The first loop that a stream runs round without end; Sources is empty
  // when there is none.
  TOWLinkLoop Loop;
  // The longest chain of links: its source pins in the order a stream passes
  // them (a Boolean loop on the way counts every one of its sources), and the
  // sink pin through which its last source is reached (nullptr for a chain
  // of one). Empty while a loop is found.
  std::vector<TOWSourcePin*> Chain;
  TOWSinkPin* ChainLastSink = nullptr;

  bool Passed() const {
    return Loop.Sources.empty() && Chain.size() <= static_cast<size_t>(MaxLinkChainStages);
  }
  // Why the links are refused ("" when they pass): the loop and its
  // components, or the chain's length, its ends and the limit.
  std::string Problem() const;
  // The sink pin whose link the problem is best told at.
  TOWSinkPin* ProblemSink() const {
    return Loop.Sources.empty() ? ChainLastSink : Loop.ClosingSink;
  }
};

// The links among the pins that Root's components publish (pins and pin
// lists), in creation and published order.
TOWLinkCheck CheckLinks(TComponent* Root);

// The links through Source as they would be once Sink is linked to it: the
// loop the new link closes, and the longest chain through Source.
TOWLinkCheck CheckNewLink(TOWSourcePin* Source, TOWSinkPin* Sink);
