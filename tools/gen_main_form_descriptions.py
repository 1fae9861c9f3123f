#!/usr/bin/env python3
"""Writes the stored window descriptions of both programs from the tables below.

Outputs (paths relative to the project root):
  src/app/MainForm_serial.dfm        the first build (DirectShow-style devices)
  src/app/MainForm_serial_asio.dfm   the second build (one duplex device)
(the build compiles both files into the programs and the tests)

Every link is kept once in the tables (a source and its sinks in stored
order); the writer stores it at both of its ends, and a third time in a
mixer's or duplex device's channel item. The script checks the link counts
and the key wiring against each other before it writes anything.

Run from anywhere: python3 tools/gen_main_form_descriptions.py
The window icon and the chart picture are not part of these tables; when
their bytes exist, pass them as files: --icon icon.bin --picture chart.bin
(the raw bytes of Icon.Data and Picture.Data), or name the folder that holds
the icon file and the chart picture with --assets (assets/Overtoner.ico and
assets/chart.jpg; stored the way tools/EmbedGraphics stores them).
The committed descriptions are the output of
  python3 tools/gen_main_form_descriptions.py --assets assets
(a test compares them byte for byte).
"""

import argparse
import os
import struct
import sys
from decimal import Decimal

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINDOW = "MainForm"

# ---------------------------------------------------------------------------
# Value kinds of the text form


class Ident(str):
    pass


class Float:
    def __init__(self, text):
        self.value = Decimal(str(text))

    def text(self):
        # Extended values are written with 18 decimals, as the classic text
        # form shows them.
        return format(self.value.quantize(Decimal("1." + "0" * 18)), "f")


class Set(list):
    pass


class Collection(list):
    """A list of items; each item is a list of (name, value) pairs."""


class Binary(bytes):
    pass


def quote(s):
    out = []
    plain = ""
    for ch in s:
        if ch == "'":
            plain += "''"
        elif " " <= ch <= "~":
            plain += ch
        else:
            if plain:
                out.append("'" + plain + "'")
                plain = ""
            out.append("#%d" % ord(ch))
    if plain or not out:
        out.append("'" + plain + "'")
    return "".join(out)


def value_lines(v, indent):
    """Lines of a value; the first continues the 'Name = ' line."""
    pad = " " * indent
    if isinstance(v, bool):
        return ["True" if v else "False"]
    if isinstance(v, int):
        return [str(v)]
    if isinstance(v, Float):
        return [v.text()]
    if isinstance(v, Ident):
        return [str(v)]
    if isinstance(v, str):
        return [quote(v)]
    if v is None:
        return ["nil"]
    if isinstance(v, Set):
        return ["[" + ", ".join(v) + "]"]
    if isinstance(v, Binary):
        hexed = v.hex().upper()
        lines = ["{"]
        for i in range(0, len(hexed), 64):
            lines.append(pad + "  " + hexed[i:i + 64])
        lines[-1] += "}"
        return lines
    if isinstance(v, Collection):
        if not v:
            return ["<>"]
        lines = ["<"]
        for item in v:
            lines.append(pad + "  item")
            for name, val in item:
                lines.extend(prop_lines(name, val, indent + 4))
            lines.append(pad + "  end")
        lines[-1] += ">"
        return lines
    if isinstance(v, list):
        if not v:
            return ["()"]
        lines = ["("]
        for item in v:
            sub = value_lines(item, indent + 2)
            lines.append(pad + "  " + sub[0])
            lines.extend(sub[1:])
        lines[-1] += ")"
        return lines
    raise TypeError(repr(v))


def prop_lines(name, v, indent):
    sub = value_lines(v, indent)
    return [" " * indent + name + " = " + sub[0]] + sub[1:]


# ---------------------------------------------------------------------------
# Pins and links


def pin(component, prop, index=None):
    return (component, prop, index)


def far_value(p):
    """A pin as the far end of a link: an identifier, or for a pin-list
    member its identifier form and display form."""
    component, prop, index = p
    base = "%s.%s.%s" % (WINDOW, component, prop)
    if index is None:
        return Ident(base)
    return [Ident("%s._Pin%d" % (base, index)), "%s.Pin [%d]" % (base, index)]


class Network:
    def __init__(self):
        self.sinks_of = {}   # source pin -> [sink pins] in stored order
        self.source_of = {}  # sink pin -> source pin
        self.kind = {}       # source pin -> "audio" | "bool"

    def link(self, source, sink, kind):
        if sink in self.source_of:
            raise SystemExit("sink %r has two sources" % (sink,))
        self.sinks_of.setdefault(source, []).append(sink)
        self.source_of[sink] = source
        if self.kind.setdefault(source, kind) != kind:
            raise SystemExit("source %r carries two kinds" % (source,))

    def count(self, kind):
        return sum(len(s) for p, s in self.sinks_of.items() if self.kind[p] == kind)

    def pin_props(self, prefix, p, state=None):
        """Form, links and state of one pin, as (name, value) pairs."""
        out = []
        linked = p in self.sinks_of or p in self.source_of
        if linked or state:
            out.append((prefix + ".Form", Ident(WINDOW)))
        if p in self.sinks_of:
            out.append((prefix + ".SinkPins", [far_value(s) for s in self.sinks_of[p]]))
        if p in self.source_of:
            out.append((prefix + ".SourcePin", far_value(self.source_of[p])))
        if state:
            out.append((prefix + ".State", state))
        return out

    def list_props(self, prefix, component, prop, count):
        """Count, Form and (when any member is linked) Pins of a pin list."""
        out = [(prefix + ".Count", count), (prefix + ".Form", Ident(WINDOW))]
        entries = []
        any_linked = False
        for i in range(count):
            p = pin(component, prop, i)
            if p in self.sinks_of:
                any_linked = True
                entries.append(Ident("Sinks"))
                entries.append([far_value(s) for s in self.sinks_of[p]])
            elif p in self.source_of:
                any_linked = True
                entries.append(far_value(self.source_of[p]))
            else:
                entries.append(None)
        if any_linked:
            out.append((prefix + ".Pins", entries))
        return out


# ---------------------------------------------------------------------------
# The harmonic chains: (component, stage, taps, enabled by). A stage is
# ("bp", low, high) or ("amp", gain); enabled by ("key", k), ("gate", g) or
# None. Values that differ in the second build are given as (first, second).

CHAIN_A = [
    ("ALBandPass236", ("bp", 1280, 1680), 279, ("key", 57)),
    ("ALAmplifier7", ("amp", 2), None, ("gate", 1)),
    ("ALAmplifier12", ("amp", 7), None, ("gate", 4)),
    ("ALAmplifier5", ("amp", 6), None, ("gate", 3)),
    ("ALBandPass211", ("bp", 50, 1308), 279, None),
    ("ALAmplifier13", ("amp", "4.5"), None, ("gate", 5)),
    ("ALBandPass201", ("bp", 50, 1682), 279, None),
    ("ALBandPass196", ("bp", 366, 566), 279, None),
    ("ALBandPass181", ("bp", 242, 542), 279, ("key", 46)),
    ("ALBandPass166", ("bp", 260, 480), 279, ("key", 45)),
    ("ALBandPass172", ("bp", 920, 1220), 279, None),
    ("ALBandPass156", ("bp", 50, 500), 279, ("gate", 8)),
    ("ALBandPass152", ("bp", 731, 931), 279, None),
    ("ALBandPass120", ("bp", 30, 110), 279, None),
    ("ALAmplifier11", ("amp", 0), None, ("gate", 2)),
    ("ALBandPass127", ("bp", 115, 255), 279, ("key", 21)),
    ("ALBandPass114", ("bp", 136, 266), 279, None),
    ("ALBandPass106", ("bp", 30, 145), 279, ("gate", 11)),
    ("ALBandPass50", ("bp", 50, 195), 279, ("gate", 10)),
    ("ALBandPass8", ("bp", 825, 1025), 279, ("key", 33)),
    ("ALAmplifier8", ("amp", 20), None, ("key", 33)),
    ("ALBandPass1", ("bp", 50, (296, 300)), 279, ("gate", 9)),
    ("ALAmplifier14", ("amp", 3), None, ("gate", 6)),
    ("ALBandPass57", ("bp", 50, 960), 279, ("gate", 7)),
    ("ALBandPass71", ("bp", 433, 613), 379, None),
]

CHAIN_B = [
    ("ALBandPass237", ("bp", 1670, 2400), 279, ("gate", 31)),
    ("ALBandPass233", ("bp", 2500, 2900), 151, ("gate", 29)),
    ("ALAmplifier9", ("amp", 4), None, ("gate", 25)),
    ("ALBandPass223", ("bp", 2910, 3932), 279, ("key", 54)),
    ("ALAmplifier6", ("amp", 0), None, ("gate", 23)),
    ("ALBandPass197", ("bp", 832, 1498), 279, None),
    ("ALBandPass187", ("bp", 770, 1050), 301, ("gate", 36)),
    ("ALBandPass183", ("bp", 1810, 2110), 279, ("key", 46)),
    ("ALBandPass167", ("bp", 640, 1260), 279, ("key", 45)),
    ("ALBandPass173", ("bp", 920, 3500), 279, None),
    ("ALAmplifier22", ("amp", 6), None, ("gate", 26)),
    ("ALBandPass163", ("bp", 1500, 1800), 279, None),
    ("ALBandPass143", ("bp", 1124, 1324), 279, ("key", 42)),
    ("ALAmplifier23", ("amp", 2), None, ("gate", 39)),
    ("ALBandPass151", ("bp", 50, 310), 279, None),
    ("ALBandPass147", ("bp", 470, 640), 331, ("gate", 37)),
    ("ALBandPass121", ("bp", 210, 310), 579, ("gate", 28)),
    ("ALBandPass115", ("bp", 420, 560), 379, ("key", 22)),
    ("ALAmplifier24", ("amp", 8), None, ("gate", 27)),
    ("ALBandPass107", ("bp", 128, 288), 279, None),
    ("ALBandPass100", ("bp", 250, 410), 279, None),
    ("ALBandPass93", ("bp", 153, 431), 279, None),
    ("ALAmplifier20", ("amp", 3), None, ("gate", 20)),
    ("ALBandPass52", ("bp", 724, 950), 279, None),
    ("F3Filter3", ("bp", 600, 800), 279, None),
    ("ALBandPass3", ("bp", 880, 1080), 279, ("key", 34)),
    ("ALBandPass31", ("bp", 732, 932), 279, None),
    ("ALAmplifier25", ("amp", 7), None, None),
    ("ALBandPass17", ("bp", 560, 760), 279, ("key", 36)),
    ("ALBandPass24", ("bp", 832, 1265), 279, None),
    ("ALBandPass44", ("bp", 211, 567), 279, ("key", 30)),
    ("ALBandPass59", ("bp", 634, 834), 279, None),
    ("ALAmplifier21", ("amp", 5), None, ("gate", 24)),
    ("ALBandPass65", ("bp", 326, 506), 279, None),
    ("ALBandPass80", ("bp", 1135, 1335), 279, None),
]

CHAIN_C = [
    ("ALBandPass238", ("bp", 3500, 3900), 279, ("key", 57)),
    ("ALAmplifier15", ("amp", 10), None, ("gate", 12)),
    ("ALBandPass232", ("bp", 1750, 2380), 279, ("gate", 32)),
    ("ALBandPass227", ("bp", 940, 1440), 279, ("gate", 33)),
    ("ALAmplifier16", ("amp", 6), None, ("gate", 17)),
    ("ALAmplifier17", ("amp", 4), None, ("gate", 18)),
    ("ALBandPass202", ("bp", 2270, 2670), 279, None),
    ("ALAmplifier18", ("amp", 5), None, ("gate", 19)),
    ("ALBandPass192", ("bp", 720, 1050), 379, ("gate", 34)),
    ("ALBandPass171", ("bp", 50, 420), 279, None),
    ("ALAmplifier19", ("amp", 7), None, ("gate", 21)),
    ("ALBandPass157", ("bp", 487, 1274), 279, None),
    ("ALBandPass153", ("bp", 1210, 1520), 279, ("gate", 35)),
    ("ALBandPass148", ("bp", 684, 884), 279, None),
    ("ALBandPass122", ("bp", 330, 490), 379, None),
    ("ALBandPass138", ("bp", 300, 440), 279, None),
    ("ALBandPass129", ("bp", 393, 533), 379, ("key", 21)),
    ("ALBandPass113", ("bp", 30, 140), 279, ("key", 22)),
    ("ALBandPass108", ("bp", 346, 486), 379, None),
    ("ALBandPass101", ("bp", 360, 520), 379, ("key", 24)),
    ("ALBandPass94", ("bp", 388, 665), 279, None),
    ("ALBandPass87", ("bp", 526, 706), 279, None),
    ("ALBandPass51", ("bp", 394, 594), 279, None),
    ("F3Filter2", ("bp", 425, 625), 279, None),
    ("ALBandPass9", ("bp", 320, 470), 411, ("gate", 38)),
    ("ALBandPass23", ("bp", 366, 799), 279, None),
    ("ALBandPass45", ("bp", 678, 878), 279, ("key", 30)),
    ("ALBandPass58", ("bp", 194, 540), 279, None),
    ("ALBandPass66", ("bp", 603, 783), 279, None),
    ("ALBandPass79", ("bp", 394, 594), 279, None),
]

# (chain, mixer input of ALAudioMixer6)
CHAINS = [(CHAIN_A, 0), (CHAIN_B, 2), (CHAIN_C, 1)]

# OR gates: input number -> ("key", k) or ("gate", g); output to a stage's
# EnablePin (a name) or to ("gate", g, input).


def or_gates(second):
    g = {
        1: ({1: ("key", 57), 4: ("key", 42)}, "ALAmplifier7"),
        2: ({2: ("key", 24), 4: ("key", 30), 6: ("key", 22)}, "ALAmplifier11"),
        3: ({3: ("key", 46), 5: ("key", 34)}, "ALAmplifier5"),
        4: ({}, "ALAmplifier12"),
        5: ({}, "ALAmplifier13"),
        6: ({1: ("key", 36)}, "ALAmplifier14"),
        7: ({4: ("key", 54)}, "ALBandPass57"),
        8: ({2: ("key", 42), 6: ("key", 48)}, "ALBandPass156"),
        9: ({1: ("key", 34), 3: ("key", 36)}, "ALBandPass1"),
        10: ({}, "ALBandPass50"),
        11: ({}, "ALBandPass106"),
        12: ({1: ("gate", 13), 2: ("gate", 14), 3: ("gate", 15), 4: ("gate", 16)},
             "ALAmplifier15"),
        13: ({1: ("key", 57), 4: ("key", 54), 7: ("key", 48)}, ("gate", 12, 1)),
        14: ({2: ("key", 45), 3: ("key", 42)}, ("gate", 12, 2)),
        15: ({1: ("key", 21), 3: ("key", 24), 7: ("key", 36)}, ("gate", 12, 3)),
        16: ({}, ("gate", 12, 4)),
        17: ({3: ("key", 30)}, "ALAmplifier16"),
        18: ({2: ("key", 22)}, "ALAmplifier17"),
        19: ({}, "ALAmplifier18"),
        20: ({}, "ALAmplifier20"),
        21: ({}, "ALAmplifier19"),
        22: ({6: ("key", 34)}, ("gate", 25, 1)),
        23: ({2: ("key", 48), 4: ("key", 24)}, "ALAmplifier6"),
        24: ({1: ("key", 46), 3: ("key", 54)}, "ALAmplifier21"),
        25: ({1: ("gate", 22)}, "ALAmplifier9"),
        26: ({}, "ALAmplifier22"),
        27: ({1: ("key", 22), 3: ("key", 57)}, "ALAmplifier24"),
        28: ({3: ("key", 21)}, "ALBandPass121"),
        29: ({}, "ALBandPass233"),
        30: ({}, None),
        31: ({1: ("key", 57)}, "ALBandPass237"),
        32: ({1: ("key", 45), 4: ("key", 54)}, "ALBandPass232"),
        33: ({}, "ALBandPass227"),
        34: ({1: ("key", 48), 2: ("key", 46), 4: ("key", 42), 5: ("key", 36)}, "ALBandPass192"),
        35: ({}, "ALBandPass153"),
        36: ({}, "ALBandPass187"),
        37: ({2: ("key", 33)}, "ALBandPass147"),
        38: ({1: ("key", 33), 2: ("key", 34)}, "ALBandPass9"),
        39: ({2: ("key", 42)}, "ALAmplifier23"),
    }
    if second:
        g[1][0][5] = ("key", 22)
        del g[2][0][6]
        g[2][0][7] = ("key", 22)
    return g


# The stored sink lists of the 13 linked key pins, in stored order.
def key_sinks(second):
    k = {
        21: ["ALBandPass127.EnablePin", "ALBandPass129.EnablePin", "OWORGate15.InputPin1",
             "OWORGate28.InputPin3"],
        22: ["ALBandPass113.EnablePin", "ALBandPass115.EnablePin", "OWORGate2.InputPin6",
             "OWORGate18.InputPin2", "OWORGate27.InputPin1"],
        24: ["ALBandPass101.EnablePin", "OWORGate2.InputPin2", "OWORGate15.InputPin3",
             "OWORGate23.InputPin4"],
        30: ["ALBandPass44.EnablePin", "ALBandPass45.EnablePin", "OWORGate2.InputPin4",
             "OWORGate17.InputPin3"],
        33: ["ALBandPass8.EnablePin", "ALAmplifier8.EnablePin", "OWORGate37.InputPin2",
             "OWORGate38.InputPin1"],
        34: ["ALBandPass3.EnablePin", "OWORGate3.InputPin5", "OWORGate9.InputPin1",
             "OWORGate22.InputPin6", "OWORGate38.InputPin2"],
        36: ["ALBandPass17.EnablePin", "OWORGate6.InputPin1", "OWORGate9.InputPin3",
             "OWORGate15.InputPin7", "OWORGate34.InputPin5"],
        42: ["ALBandPass143.EnablePin", "OWORGate1.InputPin4", "OWORGate8.InputPin2",
             "OWORGate14.InputPin3", "OWORGate34.InputPin4", "OWORGate39.InputPin2"],
        45: ["ALBandPass166.EnablePin", "ALBandPass167.EnablePin", "OWORGate14.InputPin2",
             "OWORGate32.InputPin1"],
        46: ["ALBandPass181.EnablePin", "ALBandPass183.EnablePin", "OWORGate3.InputPin3",
             "OWORGate24.InputPin1", "OWORGate34.InputPin2"],
        48: ["OWORGate8.InputPin6", "OWORGate13.InputPin7", "OWORGate23.InputPin2",
             "OWORGate34.InputPin1"],
        54: ["ALBandPass223.EnablePin", "OWORGate7.InputPin4", "OWORGate13.InputPin4",
             "OWORGate24.InputPin3", "OWORGate32.InputPin4"],
        57: ["ALBandPass236.EnablePin", "ALBandPass238.EnablePin", "OWORGate1.InputPin1",
             "OWORGate13.InputPin1", "OWORGate27.InputPin3", "OWORGate31.InputPin1"],
    }
    if second:
        k[22] = ["ALBandPass113.EnablePin", "ALBandPass115.EnablePin", "OWORGate1.InputPin5",
                 "OWORGate2.InputPin7", "OWORGate18.InputPin2", "OWORGate27.InputPin1"]
    return k


def pick(v, second):
    return v[1 if second else 0] if isinstance(v, tuple) else v


def build_network(second):
    n = Network()
    A = lambda src, dst: n.link(src, dst, "audio")
    B = lambda src, dst: n.link(src, dst, "bool")
    out = lambda c: pin(c, "OutputPin")
    inp = lambda c: pin(c, "InputPin")
    en = lambda c: pin(c, "EnablePin")
    sel_in = lambda i: pin("ALChannelSelector1", "InputPins", i)
    sel_en = lambda i: pin("ALChannelSelector1", "InputEnablePins", i)
    key = lambda k: pin("PianoKeys1", "OutputEnablePins", k)

    # Input selection. Sources are linked in the order their sink lists are
    # stored; each source's list order is what matters.
    if second:
        A(pin("ALASIOAudioDevice1", "OutputPins", 0), sel_in(0))
    else:
        A(out("ALDSAudioIn1"), sel_in(0))
    A(out("ALRandomWavPlayer1"), sel_in(1))
    A(out("ALChannelSelector1"), inp("ALBandPass4"))
    A(out("ALChannelSelector1"), inp("ALAmplifier3"))
    # Tuner branch.
    tuner = ["ALBandPass4", "ALLowPass4", "ALLowPass5", "ALLowPass6", "ALAmplifier4",
             "ALVisualAmplifier1", "PianoKeys1"]
    for a, b in zip(tuner, tuner[1:]):
        A(out(a), inp(b))
    # Processing branch up to the fan-out.
    proc = ["ALAmplifier3", "ALVisualAmplifier7", "ALDelayLine1", "ALDelayLine2",
            "ALDelayLine3", "ALRemoveDC1", "A1LAmplifier3"]
    for a, b in zip(proc, proc[1:]):
        A(out(a), inp(b))
    A(out("A1LAmplifier3"), inp("ALBandPass237"))
    A(out("A1LAmplifier3"), inp("ALAmplifier1"))
    A(out("A1LAmplifier3"), inp("ALBandPass236"))
    A(out("A1LAmplifier3"), inp("ALBandPass238"))
    # Original path.
    A(out("ALAmplifier1"), inp("ALVisualAmplifier197"))
    A(out("ALVisualAmplifier197"), pin("ALAudioMixer1", "InputPins", 0))
    # Chains into the harmonic mixer.
    for chain, mixer_pin in CHAINS:
        names = [s[0] for s in chain]
        for a, b in zip(names, names[1:]):
            A(out(a), inp(b))
        A(out(names[-1]), pin("ALAudioMixer6", "InputPins", mixer_pin))
    # Processed path, output mixer and the output low-passes.
    A(out("ALAudioMixer6"), inp("ALAmplifier2"))
    A(out("ALAmplifier2"), inp("ALVisualAmplifier198"))
    A(out("ALVisualAmplifier198"), pin("ALAudioMixer1", "InputPins", 1))
    outp = ["ALAudioMixer1", "ALLowPass1", "ALLowPass3", "ALLowPass2", "ALLowPass13"]
    for a, b in zip(outp, outp[1:]):
        A(out(a), inp(b))
    if second:
        A(out("ALLowPass13"), pin("ALASIOAudioDevice1", "InputPins", 0))
        A(out("ALLowPass13"), pin("ALASIOAudioDevice1", "InputPins", 1))
    else:
        A(out("ALLowPass13"), inp("ALDSAudioOut1"))

    # Radio buttons.
    B(out("GateRadioButton1"), sel_en(0))
    B(out("GateRadioButton12"), sel_en(1))
    B(out("GateRadioButton4"), en("ALDelayLine1"))
    B(out("GateRadioButton5"), en("ALDelayLine2"))
    B(out("GateRadioButton6"), en("ALDelayLine3"))
    B(out("GateRadioButton8"), en("ALLowPass2"))
    B(out("GateRadioButton9"), en("ALLowPass13"))
    B(out("GateRadioButton10"), en("ALLowPass1"))
    B(out("GateRadioButton11"), en("ALLowPass3"))
    B(out("GateRadioButton14"), en("ALVisualAmplifier7"))
    B(out("GateRadioButton14"), en("ALAmplifier3"))
    B(out("GateRadioButton15"), en("ALLowPass5"))
    B(out("GateRadioButton17"), en("ALLowPass4"))
    B(out("GateRadioButton18"), en("ALLowPass6"))

    # Key pins, in their stored sink order.
    for k, sinks in key_sinks(second).items():
        for s in sinks:
            c, p = s.split(".")
            B(key(k), pin(c, p))
    # OR-gate outputs.
    for g, (inputs, target) in or_gates(second).items():
        if target is None:
            continue
        if isinstance(target, tuple):
            B(out("OWORGate%d" % g), pin("OWORGate%d" % target[1], "InputPin%d" % target[2]))
        else:
            B(out("OWORGate%d" % g), en(target))
    return n


def check_network(n, second):
    """The tables hold the same links from both sides, in the stated numbers."""
    audio, boolean = n.count("audio"), n.count("bool")
    expected = (121, 114) if second else (120, 113)
    if (audio, boolean) != expected:
        raise SystemExit("link counts %d/%d, expected %d/%d" % ((audio, boolean) + expected))
    # Every gate input named in the gate table is a key-pin sink or a gate
    # output, and the reverse.
    for g, (inputs, target) in or_gates(second).items():
        for number, (kind, value) in inputs.items():
            src = (pin("PianoKeys1", "OutputEnablePins", value) if kind == "key"
                   else pin("OWORGate%d" % value, "OutputPin"))
            got = n.source_of.get(pin("OWORGate%d" % g, "InputPin%d" % number))
            if got != src:
                raise SystemExit("OWORGate%d input %d: %r, expected %r" % (g, number, got, src))
        for number in range(1, 8):
            p = pin("OWORGate%d" % g, "InputPin%d" % number)
            if p in n.source_of and number not in inputs:
                raise SystemExit("OWORGate%d input %d is linked but not in the table" % (g, number))
    for chain, _ in CHAINS:
        for name, _, _, enabled_by in chain:
            got = n.source_of.get(pin(name, "EnablePin"))
            if enabled_by is None:
                want = None
            elif enabled_by[0] == "key":
                want = pin("PianoKeys1", "OutputEnablePins", enabled_by[1])
            else:
                want = pin("OWORGate%d" % enabled_by[1], "OutputPin")
            if got != want:
                raise SystemExit("%s enabled by %r, expected %r" % (name, got, want))


# ---------------------------------------------------------------------------
# Objects


def font(color="clWhite", height=-11, bold=False):
    return [
        ("Font.Charset", Ident("DEFAULT_CHARSET")),
        ("Font.Color", Ident(color)),
        ("Font.Height", height),
        ("Font.Name", "MS Sans Serif"),
        ("Font.Style", Set(["fsBold"] if bold else [])),
    ]


def geometry(left, top, width, height):
    return [("Left", left), ("Top", top), ("Width", width), ("Height", height)]


# Labels: name -> (left, top, width, height, caption, style); style is
# "plain" (white on black), "window" (window colour on no background),
# "window-black" (window colour on black), "bold" (white, bold, height -16),
# "parent" (the parent's font on black).
def labels(second):
    return {
        "Label13": (554, 338, 77, 13, "Input Frequency", "window"),
        "Label53": (205, 442, 93, 13, "Tuner Input Volume", "window"),
        "Label9": ((266, 38, 45, 20) if second else (265, 35, 45, 20)) + ("Mode", "bold"),
        "Label10": (367, 236, 33, 20, "MIX", "bold"),
        "Label11": (338, 404, 35, 13, "Original", "plain"),
        "Label103": (391, 404, 50, 13, "Processed", "plain"),
        "Label193": (331, 83, 145, 13,
                     "( .wav 16 Bit Stereo %s Hz)" % ("44100" if second else "11025"), "plain"),
        "Label285": (7, 7, 54, 13, "Input Delay", "window-black"),
        "Label6": (7, 8, 79, 13, "Noise Reduction", "plain"),
        "Label175": (5, 5, 24, 13, "Input", "plain"),
        "Label176": (19, 17, 44, 13, "Label176", "parent"),
        "Label181": (5, 23, 59, 13, "Amplification", "plain"),
        "Label187": (52, 220, 6, 13, "1", "plain"),
        "Label188": (52, 305, 6, 13, "0", "plain"),
        "Label194": (52, 43, 6, 13, "3", "plain"),
        "Label199": (12, 7, 81, 13, "Frequency Cutoff", "plain"),
        "Label200": (32, 56, 26, 13, "None", "plain"),
        "Label205": (81, 56, 56, 13, "160 Hz (E3)", "plain"),
        "Label206": (149, 56, 57, 13, "300 Hz (D4)", "plain"),
        "Label217": (216, 56, 56, 13, "500 Hz (B4)", "plain"),
    }


def label_props(entry):
    left, top, width, height, caption, style = entry
    p = geometry(left, top, width, height) + [("Caption", caption)]
    if style == "window":
        p += [("Color", Ident("clNone"))] + font("clWindow")
    elif style == "window-black":
        p += [("Color", Ident("clBlack"))] + font("clWindow")
    elif style == "bold":
        p += [("Color", Ident("clBlack"))] + font("clWhite", -16, True)
    elif style == "parent":
        return p + [("Color", Ident("clBlack")), ("ParentColor", False)]
    else:
        p += [("Color", Ident("clBlack"))] + font()
    return p + [("ParentColor", False), ("ParentFont", False)]


# Radio buttons: name -> (left, top, width, height, caption, checked, tab order)
def radio_buttons(second):
    return {
        "GateRadioButton1": (265, 67, 113, 17, "Instrument", True, 2),
        "GateRadioButton12": (265, 84, 66, 17, "From File", False, 7),
        "GateRadioButton3": (12, 33, 52, 17, "Zero", True, 0),
        "GateRadioButton4": (12, 51, 53, 17, "50 ms", False, 1),
        "GateRadioButton5": (12, 69, 58, 17, "75 ms" if second else "100 ms", False, 2),
        "GateRadioButton6": (12, 87, 69, 17, "100 ms" if second else "150 ms", False, 3),
        "GateRadioButton7": (6, 109, 67, 17, "Off", False, 0),
        "GateRadioButton8": (6, 33, 66, 17, "1000 Hz", False, 1),
        "GateRadioButton9": (6, 71, 63, 17, "2000 Hz", True, 2),
        "GateRadioButton10": (6, 52, 64, 17, "1500 Hz", False, 3),
        "GateRadioButton11": (6, 90, 61, 17, "4000 Hz", False, 4),
        "GateRadioButton13": (6, 342, 59, 17, "Off (1)", True, 1),
        "GateRadioButton14": (6, 323, 58, 17, "On", False, 2),
        "GateRadioButton15": (160, 34, 28, 17, "", False, 0),
        "GateRadioButton16": (33, 34, 28, 17, "", True, 1),
        "GateRadioButton17": (96, 34, 28, 17, "", False, 2),
        "GateRadioButton18": (219, 34, 28, 17, "", False, 3),
    }


def radio_props(net, name, entry):
    left, top, width, height, caption, checked, tab = entry
    p = geometry(left, top, width, height)
    if caption:
        p.append(("Caption", caption))
    if checked:
        p.append(("Checked", True))
    p += [("Color", Ident("clBlack"))] + font()
    p += [("ParentColor", False), ("ParentFont", False), ("TabOrder", tab)]
    if checked:
        p.append(("TabStop", True))
    state = "MainFormLink1" if name == "GateRadioButton12" else None
    return p + net.pin_props("OutputPin", pin(name, "OutputPin"), state)


SLIDER_COLOURS = {
    "ALVisualAmplifier1": [("clSilver", "clNavy", "clSkyBlue"), ("clSilver", "clNavy", "clSkyBlue"),
                           ("clSilver", "clRed", "clPurple"), ("clWhite", "clRed", "clPurple")],
    "ALVisualAmplifier7": [("cl3DLight", "clMaroon", "clRed"), ("cl3DLight", "clMaroon", "clRed"),
                           ("clLime", "clMaroon", "clFuchsia"), ("clBlue", "clMaroon", "clFuchsia")],
    "ALVisualAmplifier197": [("clMoneyGreen", "clGreen", "clLime"),
                             ("clMoneyGreen", "clGreen", "clLime"),
                             ("clSilver", "clRed", "clPurple"), ("clWhite", "clRed", "clPurple")],
    "ALVisualAmplifier198": [("cl3DLight", "clYellow", "clRed"), ("cl3DLight", "clRed", "clYellow"),
                             ("clSilver", "clRed", "clPurple"), ("clWhite", "clRed", "clPurple")],
}

# name -> (left, top, width, height, min, max, position)
SLIDERS = {
    "ALVisualAmplifier1": (238, 174, 21, 262, 0, 40, 10),
    "ALVisualAmplifier7": (6, 44, 19, 273, 0, 30, 10),
    "ALVisualAmplifier197": (347, 257, 21, 139, 0, 10, 3),
    "ALVisualAmplifier198": (401, 257, 21, 139, 0, 10, 6),
}


def slider_props(net, name):
    left, top, width, height, lo, hi, position = SLIDERS[name]
    slide, thumb, over, down = SLIDER_COLOURS[name]
    p = geometry(left, top, width, height)
    p += [
        ("BackColor", Ident("clBlack")),
        ("TickColor", 27293),
        ("DisabledTickColor", Ident("clSilver")),
        ("SlideBorderColor", Ident(slide[0])),
        ("SlideFaceColor", Ident(slide[1])),
        ("SlideGradColor", Ident(slide[2])),
        ("DisabledSlideBorderColor", 12500670),
        ("DisabledSlideFaceColor", 14211288),
        ("DisabledSlideGradColor", 15263976),
        ("DisabledThumbBorderColor", 11908533),
        ("DisabledThumbFaceColor", 15395562),
        ("DisabledThumbGradColor", 13619151),
        ("ThumbBorderColor", Ident(thumb[0])),
        ("ThumbFaceColor", Ident(thumb[1])),
        ("ThumbGradColor", Ident(thumb[2])),
        ("OverThumbBorderColor", Ident(over[0])),
        ("OverThumbFaceColor", Ident(over[1])),
        ("OverThumbGradColor", Ident(over[2])),
        ("DownThumbBorderColor", Ident(down[0])),
        ("DownThumbFaceColor", Ident(down[1])),
        ("DownThumbGradColor", Ident(down[2])),
        ("SmoothCorners", True),
        ("ColorScheme", Ident("csCustom")),
        # Position comes before Min and Max: it is clamped to the range in
        # force when it is set (0..10 by default).
        ("Position", position),
        ("Min", lo),
        ("Max", hi),
        ("Frequency", 1),
        ("TickStyle", Ident("tsNone")),
        ("TickMarks", Ident("tmBottomRight")),
        ("Orientation", Ident("trVertical")),
    ]
    for prop in ("InputPin", "OutputPin", "EnablePin"):
        p += net.pin_props(prop, pin(name, prop))
    return p


def filter_pins(net, name, enable=True):
    p = []
    for prop in ("InputPin", "OutputPin") + (("EnablePin",) if enable else ()):
        p += net.pin_props(prop, pin(name, prop))
    return p


def band_pass_props(net, name, low, high, taps, enabled):
    p = [] if enabled else [("Enabled", False)]
    p += filter_pins(net, name)
    return p + [("Alpha", Float(1)), ("NumTaps", taps), ("FreqLow", Float(low)),
                ("FreqHigh", Float(high))]


def low_pass_props(net, name, freq, enabled):
    p = [] if enabled else [("Enabled", False)]
    p += filter_pins(net, name)
    return p + [("Alpha", Float(1)), ("NumTaps", 279), ("Frequency", Float(freq))]


def amplifier_props(net, name, gain, enabled):
    p = [] if enabled else [("Enabled", False)]
    p += filter_pins(net, name)
    return p + [("CoefficientValue", Float(gain))]


def mixer_props(net, name, coefficients, second):
    p = net.pin_props("OutputPin", pin(name, "OutputPin"))
    if second:
        p.append(("AudioFormat.SampleRate", 44100))
    else:
        p.append(("AudioFormat.BufferSize", 200))
    p.append(("AudioFormat.Enabled", True))
    p += net.list_props("InputPins", name, "InputPins", len(coefficients))
    items = Collection()
    for i, c in enumerate(coefficients):
        items.append(net.pin_props("InputPin", pin(name, "InputPins", i)) +
                     [("CoefData", [Float(c)])])
    p.append(("Channels", items))
    return p


def delay_props(net, name, ms):
    return [("Enabled", False)] + filter_pins(net, name) + [("DelayValue.Value", ms)]


def asio_props(net):
    name = "ALASIOAudioDevice1"
    p = [
        ("BufferSize.Size", 1024),
        ("Device.AlternativeDevices", []),
        ("Device.DeviceName", "ASIO4ALL v2"),
        ("SampleRate.Rate", Float(44100)),
    ]
    p.append(("InputChannels", Collection(
        [net.pin_props("OutputPin", pin(name, "OutputPins", 0))])))
    p.append(("OutputChannels", Collection(
        [net.pin_props("InputPin", pin(name, "InputPins", i)) for i in range(2)])))
    p += net.list_props("InputPins", name, "InputPins", 2)
    p += net.list_props("OutputPins", name, "OutputPins", 1)
    return p


# ---------------------------------------------------------------------------
# The window


STORED_ORDER = (
    "Label13 Label53 Label9 Label10 Label11 Label103 Label193 Image2 Memo1 ALVisualAmplifier1 "
    "GateRadioButton1 ALVisualAmplifier197 ALVisualAmplifier198 Panel41 Panel42 GateRadioButton12 "
    "Panel43 Panel44 PianoKeys1 F3Filter2 F3Filter3 ALRemoveDC1 A1LAmplifier3 ALBandPass8 "
    "ALBandPass9 ALBandPass1 ALBandPass3 ALBandPass17 ALBandPass31 ALBandPass23 ALBandPass24 "
    "ALBandPass44 ALBandPass45 ALAudioMixer6 ALBandPass50 ALBandPass51 ALBandPass52 ALBandPass57 "
    "ALBandPass58 ALBandPass59 ALBandPass65 ALBandPass66 ALBandPass71 ALBandPass79 ALBandPass80 "
    "ALLowPass13 ALBandPass87 ALBandPass93 ALBandPass94 ALBandPass100 ALBandPass101 ALBandPass106 "
    "ALBandPass107 ALBandPass108 ALBandPass113 ALBandPass114 ALBandPass115 ALBandPass120 "
    "ALBandPass121 ALBandPass122 ALBandPass127 ALBandPass129 ALBandPass138 ALBandPass147 "
    "ALBandPass148 ALBandPass143 ALBandPass151 ALBandPass152 ALBandPass153 ALBandPass156 "
    "ALBandPass157 ALBandPass163 ALBandPass166 ALBandPass167 ALBandPass171 ALBandPass172 "
    "ALBandPass173 ALBandPass181 ALBandPass183 ALBandPass187 ALBandPass192 ALBandPass196 "
    "ALBandPass197 ALBandPass201 ALBandPass202 ALBandPass211 ALBandPass223 ALBandPass232 "
    "ALBandPass233 ALBandPass236 ALBandPass237 ALBandPass238 ALAmplifier1 ALAmplifier2 "
    "ALAudioMixer1 ALDelayLine1 ALDelayLine2 ALDelayLine3 ALLowPass1 ALLowPass2 ALLowPass3 "
    "ALAmplifier3 ALAudioMixer2 ALAmplifier4 ALAmplifier8 ALBandPass4 ALLowPass4 ALLowPass5 "
    "ALLowPass6 OWORGate1 ALAmplifier7 OWORGate2 ALAmplifier11 OWORGate3 ALAmplifier5 OWORGate4 "
    "ALAmplifier12 OWORGate5 ALAmplifier13 OWORGate6 ALAmplifier14 OWORGate7 OWORGate8 OWORGate9 "
    "OWORGate10 OWORGate11 ALAmplifier15 OWORGate12 OWORGate13 OWORGate14 OWORGate15 OWORGate16 "
    "OWORGate17 ALAmplifier17 OWORGate18 ALAmplifier18 OWORGate19 ALAmplifier19 ALAmplifier20 "
    "OWORGate20 OWORGate21 ALAmplifier9 OWORGate22 ALAmplifier6 OWORGate23 ALAmplifier21 "
    "OWORGate24 ALAmplifier22 OWORGate26 ALAmplifier23 ALAmplifier24 OWORGate27 ALAmplifier25 "
    "OWORGate28 OWORGate29 OWORGate30 OWORGate31 OWORGate32 OWORGate33 OWORGate34 ALAmplifier16 "
    "OWORGate35 OWORGate36 OWORGate37 OWORGate38 ALBandPass227 OWORGate25 ALChannelSelector1 "
    "ALRandomWavPlayer1 ALDSAudioIn1 ALDSAudioOut1 OWORGate39"
).split()

PANEL_CHILDREN = {
    "Panel41": ["Label285", "GateRadioButton3", "GateRadioButton4", "GateRadioButton5",
                "GateRadioButton6"],
    "Panel42": ["Label6", "GateRadioButton7", "GateRadioButton8", "GateRadioButton9",
                "GateRadioButton10", "GateRadioButton11"],
    "Panel43": ["Label175", "Label176", "Label181", "Label187", "Label188", "Label194",
                "ALVisualAmplifier7", "GateRadioButton13", "GateRadioButton14"],
    "Panel44": ["Label199", "Label200", "Label205", "Label206", "Label217", "GateRadioButton15",
                "GateRadioButton16", "GateRadioButton17", "GateRadioButton18"],
}

# name -> (left, top, width, height, caption or None, tab order)
PANELS = {
    "Panel41": (19, 173, 96, 177, "Panel41", 5),
    "Panel42": (19, 357, 96, 186, None, 6),
    "Panel43": (126, 173, 70, 370, "Panel43", 8),
    "Panel44": (203, 465, 284, 78, "Panel44", 9),
}

FIXED_AMPLIFIERS = {  # stages outside the chains: gain, stored enabled
    "ALAmplifier1": ("0.1", True),
    "ALAmplifier2": ("0.1", True),
    "ALAmplifier3": ("0.1", False),
    "ALAmplifier4": ("0.25", True),
    "A1LAmplifier3": ("1", True),
}

LOW_PASSES = {"ALLowPass1": 1500, "ALLowPass2": 1000, "ALLowPass3": 4000, "ALLowPass13": 2000,
              "ALLowPass4": 160, "ALLowPass5": 300, "ALLowPass6": 500}


def stored_order(second):
    order = list(STORED_ORDER)
    if second:
        order.remove("ALDSAudioIn1")
        order.remove("ALDSAudioOut1")
        order.insert(order.index("ALLowPass6") + 1, "ALASIOAudioDevice1")
    return order


def object_of(net, name, second, icon, picture):
    """(class, properties) of one child object."""
    chain_stage = {s[0]: s for chain, _ in CHAINS for s in chain}
    if name.startswith("Label"):
        return "TLabel", label_props(labels(second)[name])
    if name.startswith("GateRadioButton"):
        return "TGateRadioButton", radio_props(net, name, radio_buttons(second)[name])
    if name.startswith("ALVisualAmplifier"):
        return "TALVisualAmplifier", slider_props(net, name)
    if name in PANELS:
        left, top, width, height, caption, tab = PANELS[name]
        p = geometry(left, top, width, height)
        if caption is not None:
            p.append(("Caption", caption))
        return "TPanel", p + [("Color", Ident("clBlack")), ("TabOrder", tab)]
    if name == "Memo1":
        return "TMemo", geometry(554, 174, 110, 163) + [
            ("Color", Ident("clMenuHighlight")), ("ReadOnly", True),
            ("ScrollBars", Ident("ssVertical")), ("TabOrder", 0)]
    if name == "Image2":
        p = geometry(705, 172, 217, 376)
        if picture is not None:
            p.append(("Picture.Data", Binary(picture)))
        return "TImage", p
    if name == "PianoKeys1":
        p = net.pin_props("InputPin", pin(name, "InputPin"))
        p.append(("OnFreqDetect", Ident("PianoKeys1FreqDetect")))
        p += net.list_props("OutputEnablePins", name, "OutputEnablePins", 88)
        return "TPianoKeys", p + [("SignalLevel", 20)]
    if name in chain_stage:
        _, stage, taps, _ = chain_stage[name]
        if stage[0] == "bp":
            return "TALBandPass", band_pass_props(net, name, stage[1], pick(stage[2], second),
                                                  taps, False)
        return "TALAmplifier", amplifier_props(net, name, stage[1], False)
    if name == "ALBandPass4":
        return "TALBandPass", band_pass_props(net, name, 70, 740, 559, True)
    if name in LOW_PASSES:
        return "TALLowPass", low_pass_props(net, name, LOW_PASSES[name], name == "ALLowPass13")
    if name in FIXED_AMPLIFIERS:
        gain, enabled = FIXED_AMPLIFIERS[name]
        return "TALAmplifier", amplifier_props(net, name, gain, enabled)
    if name == "ALRemoveDC1":
        return "TALRemoveDC", filter_pins(net, name, enable=False)
    if name == "ALAudioMixer6":
        return "TALAudioMixer", mixer_props(net, name, ["1", "2", "3"], second)
    if name in ("ALAudioMixer1", "ALAudioMixer2"):
        return "TALAudioMixer", mixer_props(net, name, ["1", "1"], second)
    if name.startswith("ALDelayLine"):
        ms = {"ALDelayLine1": 50, "ALDelayLine2": (100, 75), "ALDelayLine3": (150, 100)}[name]
        return "TALDelayLine", delay_props(net, name, pick(ms, second))
    if name.startswith("OWORGate"):
        p = []
        for i in range(1, 8):
            p += net.pin_props("InputPin%d" % i, pin(name, "InputPin%d" % i))
        return "TOWORGate", p + net.pin_props("OutputPin", pin(name, "OutputPin"))
    if name == "ALChannelSelector1":
        p = net.pin_props("OutputPin", pin(name, "OutputPin"))
        p += net.list_props("InputPins", name, "InputPins", 88)
        p += net.list_props("InputEnablePins", name, "InputEnablePins", 88)
        return "TALChannelSelector", p
    if name == "ALRandomWavPlayer1":
        p = [("Enable", False)]
        p += net.pin_props("EnablePin", pin(name, "EnablePin"), "MainFormLink1")
        p += [("NextSongInterval", 2000), ("WaveFolder", "files")]
        return "TALRandomWavPlayer", p + net.pin_props("OutputPin", pin(name, "OutputPin"))
    if name == "ALDSAudioIn1":
        p = [("AudioFormat.BufferSize", 200), ("AudioCaptureDevice.AlternativeDevices", []),
             ("AudioSources.LinkRelated", True), ("AudioSources.Selections", []),
             ("Graph.AdditionalFilters", [])]
        return "TALDSAudioIn", p + net.pin_props("OutputPin", pin(name, "OutputPin"))
    if name == "ALDSAudioOut1":
        p = net.pin_props("InputPin", pin(name, "InputPin"))
        p += [("PrefillInterval", 0), ("AudioOutputDevice.AlternativeDevices", []),
              ("Graph.AdditionalFilters", [])]
        return "TALDSAudioOut", p
    if name == "ALASIOAudioDevice1":
        return "TALASIOAudioDevice", asio_props(net)
    raise SystemExit("no table entry for " + name)


def window_text(second, icon=None, picture=None):
    net = build_network(second)
    check_network(net, second)
    lines = ["object MainForm: TMainForm"]
    props = [("Left", 55 if second else 45), ("Top", 112 if second else 103),
             ("Width", 948), ("Height", 618 if second else 615), ("Color", Ident("clBlack"))]
    props += font("clWindowText")
    if icon is not None:
        props.append(("Icon.Data", Binary(icon)))
    props += [("OldCreateOrder", False), ("PixelsPerInch", 96), ("TextHeight", 13)]
    for name, value in props:
        lines.extend(prop_lines(name, value, 2))

    count = 0

    def emit(name, indent):
        nonlocal count
        count += 1
        cls, p = object_of(net, name, second, icon, picture)
        lines.append(" " * indent + "object %s: %s" % (name, cls))
        for pname, value in p:
            lines.extend(prop_lines(pname, value, indent + 2))
        for child in PANEL_CHILDREN.get(name, []):
            emit(child, indent + 2)
        lines.append(" " * indent + "end")

    for name in stored_order(second):
        emit(name, 2)
    lines.append("end")
    expected = 200 if second else 201
    if count != expected:
        raise SystemExit("%d components, expected %d" % (count, expected))
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--icon", help="raw bytes of the window's Icon.Data")
    ap.add_argument("--picture", help="raw bytes of Image2's Picture.Data")
    ap.add_argument("--assets", help="folder of Overtoner.ico and chart.jpg")
    ap.add_argument("--out", default=os.path.join(ROOT, "src", "app"))
    args = ap.parse_args()
    icon = open(args.icon, "rb").read() if args.icon else None
    picture = open(args.picture, "rb").read() if args.picture else None
    if args.assets:
        if icon is not None or picture is not None:
            ap.error("--assets replaces --icon and --picture")
        with open(os.path.join(args.assets, "Overtoner.ico"), "rb") as f:
            icon = f.read()
        with open(os.path.join(args.assets, "chart.jpg"), "rb") as f:
            jpeg = f.read()
        # The graphic class name as a short string, the JPEG's length (4 bytes,
        # little-endian), then the JPEG.
        picture = b"\x0aTJPEGImage" + struct.pack("<I", len(jpeg)) + jpeg
    first = window_text(False, icon, picture)
    second = window_text(True, icon, picture)
    files = {
        "MainForm_serial.dfm": first,
        "MainForm_serial_asio.dfm": second,
    }
    for name, text in files.items():
        with open(os.path.join(args.out, name), "w", newline="\n") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
