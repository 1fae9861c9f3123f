#include "TALJackBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Port lists as the servers give them (jack_lsp -p), the stream's own left
// out; the last field marks the ports that answer to "system:" names.
const std::vector<TALJackPort> Jackd = {
    {"system:capture_1", true, true, true},
    {"system:capture_2", true, true, true},
    {"system:playback_1", false, true, true},
    {"system:playback_2", false, true, true},
    {"synth:out_l", true, false},
    {"synth:out_r", true, false},
};

// PipeWire's JACK service with the PulseAudio service's two null sinks and
// nothing else: the default sink (virtout) first; a sink's monitor is an
// output port but no physical one. No port answers to a "system:" name (a
// JACK service that gives none, or no default source).
const std::vector<TALJackPort> PipeWireNullSinks = {
    {"virtout:playback_FL", false, true}, {"virtout:playback_FR", false, true},
    {"virtout:monitor_FL", true, false},  {"virtout:monitor_FR", true, false},
    {"virtin:playback_FL", false, true},  {"virtin:playback_FR", false, true},
    {"virtin:monitor_FL", true, false},   {"virtin:monitor_FR", true, false},
};

// The same as PipeWire lists it when the default source is virtin's monitor
// (a desktop whose microphone is no device): the ports of both default nodes,
// virtout (the sink) and virtin (the source's node), answer to "system:".
const std::vector<TALJackPort> PipeWireMonitorSource = {
    {"virtout:playback_FL", false, true, true}, {"virtout:playback_FR", false, true, true},
    {"virtout:monitor_FL", true, false, true},  {"virtout:monitor_FR", true, false, true},
    {"virtin:playback_FL", false, true, true},  {"virtin:playback_FR", false, true, true},
    {"virtin:monitor_FL", true, false, true},   {"virtin:monitor_FR", true, false, true},
};

// The default source is the monitor of the default sink itself (the desktop
// records what it plays): only virtout's ports are the default's.
const std::vector<TALJackPort> PipeWireOwnMonitorSource = {
    {"virtout:playback_FL", false, true, true}, {"virtout:playback_FR", false, true, true},
    {"virtout:monitor_FL", true, false, true},  {"virtout:monitor_FR", true, false, true},
    {"virtin:playback_FL", false, true},        {"virtin:playback_FR", false, true},
    {"virtin:monitor_FL", true, false},         {"virtin:monitor_FR", true, false},
};

// A virtual source (a network or a filter's source) as the default: its
// capture ports are not physical; the default sink is a card.
const std::vector<TALJackPort> PipeWireVirtualSource = {
    {"tunnel.host:capture_FL", true, false, true},
    {"tunnel.host:capture_FR", true, false, true},
    {"alsa_output.pci-analog:playback_FL", false, true, true},
    {"alsa_output.pci-analog:playback_FR", false, true, true},
    {"alsa_output.pci-analog:monitor_FL", true, false, true},
    {"alsa_output.pci-analog:monitor_FR", true, false, true},
};

// No physical playback port, so the default sink is not known: two clients
// with default outputs cannot be told apart.
const std::vector<TALJackPort> PipeWireNoPhysicalPort = {
    {"filter-sink:playback_FL", false, false, true},
    {"filter-sink:monitor_FL", true, false, true},
    {"virtin:playback_FL", false, false, true},
    {"virtin:monitor_FL", true, false, true},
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
    {"alsa_input.usb-mic:capture_MONO", true, true, true},
    {"alsa_output.pci-analog:playback_FL", false, true, true},
    {"alsa_output.pci-analog:playback_FR", false, true, true},
    {"alsa_output.pci-analog:monitor_FL", true, false, true},
    {"alsa_output.pci-analog:monitor_FR", true, false, true},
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
        // No physical capture port: the default source, a sink's monitor.
        TChoiceCase{"PipeWireMonitorSource",
                    &PipeWireMonitorSource,
                    "",
                    {"virtin:monitor_FL", "virtin:monitor_FR"},
                    {"virtout:playback_FL", "virtout:playback_FR"},
                    "virtin and virtout"},
        // The default source is the monitor of the sink the stream plays
        // into: joining it would feed the output back to the input.
        TChoiceCase{"PipeWireOwnMonitorSource",
                    &PipeWireOwnMonitorSource,
                    "",
                    {},
                    {"virtout:playback_FL", "virtout:playback_FR"},
                    "virtout"},
        TChoiceCase{"PipeWireVirtualSource",
                    &PipeWireVirtualSource,
                    "",
                    {"tunnel.host:capture_FL", "tunnel.host:capture_FR"},
                    {"alsa_output.pci-analog:playback_FL", "alsa_output.pci-analog:playback_FR"},
                    "tunnel.host and alsa_output.pci-analog"},
        TChoiceCase{
            "PipeWireNoPhysicalPort", &PipeWireNoPhysicalPort, "", {}, {}, "no physical ports"},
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
