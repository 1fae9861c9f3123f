// Makes every class of the two stored networks creatable by its stored class
// name. Each class is registered by its own unit's registrar as soon as the
// unit is linked in; this names every class so that each unit is linked in.
#pragma once

#include <string>
#include <vector>

// Links in the unit of every class of the window, then checks that every
// class of the window (TMainForm and each component class of
// OVT_MAIN_FORM_COMPONENTS) is registered; raises EClassNotFound naming the
// first class that is not. Safe to call again and from any thread.
void RegisterNetworkClasses();

// The class names that a description of either build may hold: TMainForm and
// the class of every component of the window, each once.
std::vector<std::string> NetworkClassNames();
