// The menu loop and the command dialogues.
#pragma once

#include "fleet/fleet.h"

// Shows the menu and runs commands on azh until X, or until the keys run out.
void menu_loop(cazhans& azh);
