// cars: a register of up to 100 cars, kept in memory, driven from a menu.
#include "console/console.h"
#include "fleet/fleet.h"
#include "menu/menu.h"

int main()
{
    console_open();
    cazhans azh;
    menu_loop(azh);
    console_close();
    return 0;
}
