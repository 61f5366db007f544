/*
 * Keeps the cars in a fixed array filled from slot 0 upward, with max_car both the count and the
 * next free slot. No method removes or moves a car, so a slot keeps its place once filled. Edit,
 * search, reserve and cancel find their slot through slot_of; reserve and cancel write their
 * outcome to std::cout, while add and search return theirs as 1 or 0.
 */
#include "fleet/fleet.h"

#include <cstring>
#include <iostream>

#include "console/console.h"

void cars::write_car(const car_type& car)
{
    std::cout << "ID     : " << car.id << std::endl;
    std::cout << "Kind   : " << car.kind << std::endl;
    std::cout << "Price  : " << car.price << std::endl;
    std::cout << "Color  : " << car.color << std::endl;
    std::cout << "Model  : " << car.model << std::endl;
    // Any value but 1 shows as free, the same test that reserve and cancel make.
    std::cout << (car.reserved == 1 ? "Status : Reserved" : "Status : FREE");
}

// Zeroed slots cost nothing measurable and keep every byte of the object defined.
cazhans::cazhans() : cars{}, max_car(0) {}

// The first slot whose identifier equals id, or -1: the lower slot wins among duplicates.
int cazhans::slot_of(const char* id) const
{
    for (int i = 0; i < max_car; ++i) {
        if (std::strcmp(cars[i].id, id) == 0) {
            return i;
        }
    }
    return -1;
}

int cazhans::add_car(car_type car)
{
    if (max_car >= cars::fleet_capacity) {
        return 0;
    }
    // Clears the copy, not the caller's record, so a record last filled from a reserved car can be
    // reused for Add and still goes in free.
    car.reserved = 0;
    cars[max_car] = car;
    ++max_car;
    return 1;
}

// Records cross into the register by value, so it never keeps the caller's storage.
// cppcheck-suppress passedByValue
void cazhans::edit_car(const char* id, car_type new_car_info)
{
    const int i = slot_of(id);
    if (i >= 0) {
        // Replaces the whole record, identifier and status included, so the caller must pass the
        // status it wants kept.
        cars[i] = new_car_info;
    }
}

int cazhans::search_car(const char* id, car_type* found_car) const
{
    const int i = slot_of(id);
    if (i < 0) {
        return 0;
    }
    *found_car = cars[i];
    return 1;
}

void cazhans::list_car() const
{
    for (int i = 0; i < max_car; ++i) {
        std::cout << "-------------------------" << std::endl;
        cars::write_car(cars[i]);
        getch();
        std::cout << std::endl;
    }
    std::cout << "End if List.";
}

void cazhans::reserve(const char* id)
{
    const int i = slot_of(id);
    if (i < 0) {
        std::cout << cars::msg_car_id_not_found;
    } else if (cars[i].reserved == 1) {
        std::cout << "Car Already Reserved. can not be reserved again. ERROR.";
    } else {
        cars[i].reserved = 1;
        std::cout << "Car Reserved. Done.";
    }
}

void cazhans::cancel(const char* id)
{
    const int i = slot_of(id);
    if (i < 0) {
        std::cout << cars::msg_car_id_not_found;
    } else if (cars[i].reserved != 1) {
        std::cout << "Car is already FREE. can not be canceled again. ERROR.";
    } else {
        cars[i].reserved = 0;
        std::cout << "Car Canceled. Done.";
    }
}
