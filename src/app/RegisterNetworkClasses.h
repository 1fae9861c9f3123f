// Makes every class of the two stored networks creatable by its stored class
// name. The component units register themselves where they can, but a unit
// of a static library that nothing else references is not linked in, so its
// own registration never runs; this call names every class explicitly.
#pragma once

// Registers TMainForm and every component class of the descriptions with
// TClassRegistry. Safe to call again and from any thread.
void RegisterNetworkClasses();
