// The floor for key response: stays in single-key mode and answers 9 as the menu does, with
// "9", a line end and "Invalid Selection"; k shows the menu again, x ends.
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace {

const char menu[] = "\x1b[H\x1b[2J1) Add New Car\n2) Edit a Car\n3) Search a Car\n4) List of Cars\n"
                    "5) Reserve a Car\n6) Cancel a Car\nX) Exit\nPress Selection:";

}  // namespace

int main()
{
    termios cooked{};
    tcgetattr(STDIN_FILENO, &cooked);
    termios keys = cooked;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    std::cout << menu << std::flush;
    unsigned char key = 0;
    while (read(STDIN_FILENO, &key, 1) == 1 && key != 'x') {
        if (key == 'k') {
            std::cout << menu << std::flush;
        } else {
            std::cout << key << std::endl << "Invalid Selection" << std::flush;
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
    return 0;
}
