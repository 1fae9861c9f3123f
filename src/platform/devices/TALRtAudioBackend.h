// The RtAudio backend: ALSA for the desktop components. PulseAudio and JACK
// have backends of their own: RtAudio can ask PulseAudio for no buffer
// sizes, and its JACK path hands the client the previous period's input.
#pragma once

#include <memory>
#include <vector>

#include "TALAudioBackend.h"

// Desktop: ALSA's default device, for machines where no sound server runs.
// Low latency: none.
std::vector<std::unique_ptr<TALAudioBackend>> CreateRtAudioBackends(TALAudioSystem System);
