// Where views and layouters reach the layout service: the program keeps one reference to it,
// acquired from the service registry on first use and held for the rest of the run.
#pragma once

namespace Sorvex {
class ILayoutService;
}

// The program's layout service, without a reference added (the holder keeps one). Throws the
// missing-interface exception when the registry cannot make it.
Sorvex::ILayoutService* GetLayoutService();
