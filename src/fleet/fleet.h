// The fleet register: the car record and the table of up to 100 cars.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cars {

// Each text field holds one word and its terminating zero.
inline constexpr std::size_t id_size = 20;
inline constexpr std::size_t kind_size = 30;
inline constexpr std::size_t color_size = 30;
inline constexpr int fleet_capacity = 100;

// Written by reserve and cancel, and by the dialogues for a word that cannot be an identifier.
inline constexpr const char* msg_car_id_not_found = "CAR ID NOT FOUND. ERROR.";

}  // namespace cars

struct car_type {
    char id[cars::id_size];
    char kind[cars::kind_size];
    std::int32_t price;
    char color[cars::color_size];
    std::int16_t model;
    char reserved;  // 0 free, 1 reserved
};

namespace cars {

// The six-line detail block; it ends with the status text and no line end.
void write_car(const car_type& car);

}  // namespace cars

class cazhans {
public:
    cazhans();

    // 1 when the car was stored (as free), 0 when every slot is in use.
    int add_car(car_type car);
    void edit_car(const char* id, car_type new_car_info);
    // 1 and the car copied into *found_car, or 0 and *found_car untouched.
    int search_car(const char* id, car_type* found_car) const;
    // Every car in slot order, with a pause after each one.
    void list_car() const;
    void reserve(const char* id);
    void cancel(const char* id);

private:
    int slot_of(const char* id) const;

    car_type cars[cars::fleet_capacity];
    std::int16_t max_car;
};
