#include "TALJackBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Port lists as the servers give them (jack_lsp -p), the stream's own left out.
const std::vector<TALJackPort> Jackd = {
    {"system:capture_1", true, true},   {"system:capture_2", true, true},
    {"system:playback_1", false, true}, {"system:playback_2", false, true},
    {"synth:out_l", true, false},       {"synth:out_r", true, false},
};

// PipeWire's JACK service with the PulseAudio service's two null sinks and
// nothing else: the default sink (virtout) first; a sink's monitor is an
// output port but no physical one.
const std::vector<TALJackPort> PipeWireNullSinks = {
    {"virtout:playback_FL", false, true}, {"virtout:playback_FR", false, true},
    {"virtout:monitor_FL", true, false},  {"virtout:monitor_FR", true, false},
    {"virtin:playback_FL", false, true},  {"virtin:playback_FR", false, true},
    {"virtin:monitor_FL", true, false},   {"virtin:monitor_FR", true, false},
};

// The same with a remapped source: its capture ports are physical and listed
// first; its own input ports (what feeds the remapping) are not.
const std::vector<TALJackPort> PipeWireRemappedSource = {
    {"Remapped rec.monitor source:capture_FL", true, true},
    {"Remapped rec.monitor source:capture_FR", true, true},
    {"virtout:playback_FL", false, true},
    {"virtout:playback_FR", false, true},
    {"virtout:monitor_FL", true, false},
    {"virtout:monitor_FR", true, false},
    {"Remapped rec.monitor source:input_FL", false, false},
    {"Remapped rec.monitor source:input_FR", false, false},
};

// A desktop: the default source (a microphone) and sink (a sound card) first,
// another card after them.
const std::vector<TALJackPort> PipeWireDesktop = {
    {"alsa_input.usb-mic:capture_MONO", true, true},
    {"alsa_output.pci-analog:playback_FL", false, true},
    {"alsa_output.pci-analog:playback_FR", false, true},
    {"alsa_output.pci-analog:monitor_FL", true, false},
    {"alsa_output.pci-analog:monitor_FR", true, false},
    {"alsa_input.pci-analog:capture_FL", true, true},
    {"alsa_input.pci-analog:capture_FR", true, true},
    {"alsa_output.hdmi:playback_FL", false, true},
    {"alsa_output.hdmi:playback_FR", false, true},
};

struct TChoiceCase {
  const char* Name;
  const std::vector<TALJackPort>* Ports;
  std::string Device;
  std::vector<std::string> Capture;
  std::vector<std::string> Playback;
  std::string Opened;
};

class JackPortChoice : public testing::TestWithParam<TChoiceCase> {};

TEST_P(JackPortChoice, JoinsWhatTheUserOfThatServerExpects) {
  const TChoiceCase& c = GetParam();
  const TALJackPortChoice choice = ChooseJackPorts(*c.Ports, c.Device);
  EXPECT_EQ(choice.Capture, c.Capture);
  EXPECT_EQ(choice.Playback, c.Playback);
  EXPECT_EQ(JackChoiceName(choice), c.Opened);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, JackPortChoice,
    testing::Values(
        TChoiceCase{"JackdSystem",
                    &Jackd,
                    "",
                    {"system:capture_1", "system:capture_2"},
                    {"system:playback_1", "system:playback_2"},
                    "system"},
        TChoiceCase{
            "JackdNamedClient", &Jackd, "synth", {"synth:out_l", "synth:out_r"}, {}, "synth"},
        // No capture port to join (never the monitor of the sink it plays
        // into); the playback goes to the default sink.
        TChoiceCase{"PipeWireNullSinks",
                    &PipeWireNullSinks,
                    "",
                    {},
                    {"virtout:playback_FL", "virtout:playback_FR"},
                    "virtout"},
        // The remapped source captures; its own inputs are never played into.
        TChoiceCase{
            "PipeWireRemappedSource",
            &PipeWireRemappedSource,
            "",
            {"Remapped rec.monitor source:capture_FL", "Remapped rec.monitor source:capture_FR"},
            {"virtout:playback_FL", "virtout:playback_FR"},
            "Remapped rec.monitor source and virtout"},
        TChoiceCase{"PipeWireDesktop",
                    &PipeWireDesktop,
                    "",
                    {"alsa_input.usb-mic:capture_MONO"},
                    {"alsa_output.pci-analog:playback_FL", "alsa_output.pci-analog:playback_FR"},
                    "alsa_input.usb-mic and alsa_output.pci-analog"},
        TChoiceCase{"NoPorts", &Jackd, "nobody", {}, {}, "no physical ports"}),
    [](const testing::TestParamInfo<TChoiceCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
