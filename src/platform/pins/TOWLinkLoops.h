// Feedback loops among the links of a window's components.
//
// A component's source pin carries a stream that derives from the sink pins
// it lists in FunctionSinkPins (a stage's output from its input, a mixer's
// output from every input). Sends are synchronous, so a chain of links that
// leads from a source pin through such components back to itself would run
// every operation round the chain without end on one thread. The loader
// refuses a description that builds one.
#pragma once

#include <string>
#include <vector>

class TComponent;
class TOWSourcePin;
class TOWSinkPin;

struct TOWLinkLoop {
  // The source pins of the loop in the order a stream passes them; the
  // first one's stream comes back to it through ClosingSink.
  std::vector<TOWSourcePin*> Sources;
  // The sink pin, fed by the last source, whose component's output is the
  // first source.
  TOWSinkPin* ClosingSink = nullptr;
};

// The first loop among the pins that Root's components publish (pins and
// pin lists), in creation and published order; Sources is empty when there
// is none.
TOWLinkLoop FindLinkLoop(TComponent* Root);

// "ALAudioMixer1 -> ALDelayLine1 -> ALAudioMixer1": the components of the
// loop by name, the first one again at the end.
std::string DescribeLinkLoop(const TOWLinkLoop& Loop);
