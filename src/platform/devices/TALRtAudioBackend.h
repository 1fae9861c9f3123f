// The RtAudio backends: PulseAudio and ALSA for the desktop components, JACK
// for the duplex low-latency device.
#pragma once

#include <memory>
#include <vector>

#include "TALAudioBackend.h"

// Desktop: PulseAudio first (PipeWire serves the same protocol), then ALSA's
// default device for machines where no sound server runs. Low latency: JACK
// (PipeWire's JACK serves the same API).
std::vector<std::unique_ptr<TALAudioBackend>> CreateRtAudioBackends(TALAudioSystem System);
