// Makes every class of the two stored networks creatable by its stored class
// name. Each class is registered in one place: a component unit that has a
// registrar of its own (the stages, the gain slider, the radio button, the
// OR gate, the note detector) registers its class as soon as it is linked in;
// the window, the platform's visual controls, the channel selector, the WAV
// player and the device components have none, and are registered here.
#pragma once

#include <string>
#include <vector>

// Registers the classes that no unit registers itself, then checks that every
// class of the window (TMainForm and each component class of
// OVT_MAIN_FORM_COMPONENTS) is registered; raises EClassNotFound naming the
// first class that is not. Safe to call again and from any thread.
void RegisterNetworkClasses();

// The class names that a description of either build may hold: TMainForm and
// the class of every component of the window, each once.
std::vector<std::string> NetworkClassNames();
