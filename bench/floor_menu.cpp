// The floor for start-up: a bare C++ program, linked with the terminfo library as the program is,
// that writes the same menu and echo with iostreams and ends, as the program does on the script
// "x".
#include <iostream>

int main()
{
    std::cout << "1) Add New Car" << std::endl;
    std::cout << "2) Edit a Car" << std::endl;
    std::cout << "3) Search a Car" << std::endl;
    std::cout << "4) List of Cars" << std::endl;
    std::cout << "5) Reserve a Car" << std::endl;
    std::cout << "6) Cancel a Car" << std::endl;
    std::cout << "X) Exit" << std::endl;
    std::cout << "Press Selection:" << std::flush;
    const int key = std::cin.get();
    std::cout << static_cast<char>(key) << std::endl;
    return 0;
}
