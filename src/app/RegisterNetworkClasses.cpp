#include "RegisterNetworkClasses.h"

#include <typeinfo>
#include <utility>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALBandPass.h"
#include "ALDelayLine.h"
#include "ALLowPass.h"
#include "ALRemoveDC.h"
#include "ClassLibError.h"
#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TClassRegistry.h"
#include "TImage.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TPanel.h"
#include "uKeyFoundry.h"
#include "uMainForm6_serial_PP2.h"
#include "uMusicControls.h"

namespace {

// Every class of the window with its C++ type. Naming the type links the
// unit that defines it, so the registrar of a self-registering unit runs
// even when nothing else in a program refers to the unit.
std::vector<std::pair<std::string, const std::type_info*>> NetworkClasses() {
  std::vector<std::pair<std::string, const std::type_info*>> classes{
      {"TMainForm", &typeid(TMainForm)}};
#define OVT_NETWORK_CLASS(Class, Name) classes.emplace_back(#Class, &typeid(Class));
  OVT_MAIN_FORM_COMPONENTS(OVT_NETWORK_CLASS)
#undef OVT_NETWORK_CLASS
  std::vector<std::pair<std::string, const std::type_info*>> unique;
  for (auto& c : classes) {
    bool seen = false;
    for (const auto& u : unique) seen = seen || u.first == c.first;
    if (!seen) unique.push_back(std::move(c));
  }
  return unique;
}

}  // namespace

std::vector<std::string> NetworkClassNames() {
  std::vector<std::string> names;
  for (const auto& c : NetworkClasses()) names.push_back(c.first);
  return names;
}

void RegisterNetworkClasses() {
  const TClassRegistry& registry = TClassRegistry::Instance();
  for (const auto& c : NetworkClasses())
    if (!registry.IsRegistered(c.first))
      throw EClassNotFound("Class " + c.first +
                           " of the window descriptions is not registered: its unit has no "
                           "registrar");
}
