// The RtAudio backends: ALSA for the desktop components (PulseAudio has its
// own backend, which can ask the server for small buffers), JACK for the
// duplex low-latency device.
#pragma once

#include <memory>
#include <vector>

#include "TALAudioBackend.h"

// Desktop: ALSA's default device, for machines where no sound server runs.
// Low latency: JACK (PipeWire's JACK serves the same API).
std::vector<std::unique_ptr<TALAudioBackend>> CreateRtAudioBackends(TALAudioSystem System);
