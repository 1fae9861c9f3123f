#include "RegisterNetworkClasses.h"

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALBandPass.h"
#include "ALDelayLine.h"
#include "ALLowPass.h"
#include "ALRemoveDC.h"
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

void RegisterNetworkClasses() {
  // Registering a name again with the same class changes nothing, so a unit
  // that registered itself already is no conflict.
  static const bool registered = [] {
    RegisterComponentClass<TMainForm>("TMainForm");
    RegisterComponentClass<TLabel>("TLabel");
    RegisterComponentClass<TPanel>("TPanel");
    RegisterComponentClass<TMemo>("TMemo");
    RegisterComponentClass<TImage>("TImage");
    RegisterComponentClass<TGateRadioButton>("TGateRadioButton");
    RegisterComponentClass<TALVisualAmplifier>("TALVisualAmplifier");
    RegisterComponentClass<TOWORGate>("TOWORGate");
    RegisterComponentClass<TALChannelSelector>("TALChannelSelector");
    RegisterComponentClass<TALRandomWavPlayer>("TALRandomWavPlayer");
    RegisterComponentClass<TPianoKeys>("TPianoKeys");
    RegisterComponentClass<TALBandPass>("TALBandPass");
    RegisterComponentClass<TALLowPass>("TALLowPass");
    RegisterComponentClass<TALAmplifier>("TALAmplifier");
    RegisterComponentClass<TALAudioMixer>("TALAudioMixer");
    RegisterComponentClass<TALDelayLine>("TALDelayLine");
    RegisterComponentClass<TALRemoveDC>("TALRemoveDC");
    RegisterComponentClass<TALDSAudioIn>("TALDSAudioIn");
    RegisterComponentClass<TALDSAudioOut>("TALDSAudioOut");
    RegisterComponentClass<TALASIOAudioDevice>("TALASIOAudioDevice");
    return true;
  }();
  (void)registered;
}
