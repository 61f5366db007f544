// cars: a register of up to 100 cars, kept in memory, driven from a menu.
#include "console/console.h"
#include "fleet/fleet.h"
#include "menu/menu.h"

int main()
{
    cars::console_open();
    cazhans azh;
    cars::menu_loop(azh);
    cars::console_close();
    return 0;
}
