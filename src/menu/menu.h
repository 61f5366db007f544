// The menu loop and the command dialogues.
#pragma once

#include "fleet/fleet.h"

namespace cars {

// Shows the menu and runs commands on azh until X, or until the keys run out.
void menu_loop(cazhans& azh);

}  // namespace cars
