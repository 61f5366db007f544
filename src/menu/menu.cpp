/*
 * Runs the menu: clear the screen, read one key, run the dialogue it selects, wait for a key, and
 * start again until X or the end of input. Dialogues take their answers through read_word and
 * read_number and end at the first bad one with a single message. One car record and one
 * identifier buffer are shared by the dialogues as scratch space; the register itself changes only
 * through cazhans calls, made once the answers they need are in.
 */
#include "menu/menu.h"

#include <cctype>
#include <cstdint>
#include <iostream>
#include <limits>

#include "console/console.h"
#include "menu/answers.h"

namespace cars {

namespace {

// What the operator typed wrong, as "REASON" in "REASON. Car not added. ERROR.".
void write_reason(answer bad, const char* label, std::size_t size)
{
    // Only too_long uses size, which counts the terminating zero: with 20 for an identifier the
    // text says 19 characters.
    switch (bad) {
    case answer::no_input:
        std::cout << "No input";
        break;
    case answer::not_a_number:
        std::cout << label << " is not a number";
        break;
    case answer::out_of_range:
        std::cout << label << " out of range";
        break;
    case answer::too_long:
        std::cout << label << " longer than " << size - 1 << " characters";
        break;
    case answer::control_character:
        std::cout << label << " has a control character";
        break;
    case answer::ok:
        break;
    }
}

// Ends a dialogue on a bad answer with its one message, and readies the input for the next.
bool refuse(answer bad, const char* label, std::size_t size, const char* outcome)
{
    write_reason(bad, label, size);
    std::cout << ". " << outcome << ". ERROR.";
    // Drops what is left of the bad line, so that it cannot answer a later prompt, and clears the
    // end state, so that the next read is tried afresh.
    drop_rest_of_line(console_answers());
    return false;
}

bool ask_text(const char* prompt, const char* label, char* field, std::size_t size,
              const char* outcome)
{
    // Words left on the line after a good answer go to the prompts that follow: "blue 7" typed at
    // Color gives the colour and then the model 7.
    std::cout << prompt;
    const answer got = read_word(console_answers(), field, size);
    return got == answer::ok || refuse(got, label, size, outcome);
}

template <typename Number>
bool ask_number(const char* prompt, const char* label, Number* field, const char* outcome)
{
    std::cout << prompt;
    long long value = 0;
    // The range is that of the field's own type, so the cast below loses nothing: a model of 40000
    // is refused, as 16 bits end at 32767. A refused number leaves the field as it was.
    const answer got = read_number(console_answers(), std::numeric_limits<Number>::min(),
                                   std::numeric_limits<Number>::max(), &value);
    if (got != answer::ok) {
        return refuse(got, label, 0, outcome);
    }
    *field = static_cast<Number>(value);
    return true;
}

// The five answers of Add ("ID : ") and of Edit ("New ID : "); false after a bad one.
bool ask_car(car_type& car, bool edit, const char* outcome)
{
    // The && stops at the first refusal, with the fields answered so far already overwritten in
    // car; callers must then leave the register alone.
    return ask_text(edit ? "New ID : " : "ID : ", "ID", car.id, sizeof car.id, outcome) &&
           ask_text(edit ? "New Kind : " : "Kind : ", "Kind", car.kind, sizeof car.kind, outcome) &&
           ask_number(edit ? "New Price : " : "Price : ", "Price", &car.price, outcome) &&
           ask_text(edit ? "New Color : " : "Color : ", "Color", car.color, sizeof car.color,
                    outcome) &&
           ask_number(edit ? "New Model : " : "Model : ", "Model", &car.model, outcome);
}

enum class lookup { usable, unusable, no_input };

// The identifier to look up. A word too long or with a control character is in no car.
lookup ask_id(char* id)
{
    std::cout << "ID : ";
    // A word too long still leaves its first 19 bytes in id, which may match some other car, so id
    // may be looked up only after usable.
    switch (read_word(console_answers(), id, id_size)) {
    case answer::ok:
        return lookup::usable;
    case answer::no_input:
        drop_rest_of_line(console_answers());
        return lookup::no_input;
    case answer::not_a_number:
    case answer::out_of_range:
    case answer::too_long:
    case answer::control_character:
        break;
    }
    return lookup::unusable;
}

// ---------------------------------------------------------------- the dialogues

void add_dialogue(cazhans& azh, car_type& car)
{
    std::cout << "Add New Car" << std::endl;
    if (!ask_car(car, false, "Car not added")) {
        return;
    }
    // A full register shows only here, after all five answers; the capacity is checked in add_car
    // alone.
    if (azh.add_car(car) == 1) {
        std::cout << "Car Added";
    } else {
        std::cout << "Car List Full. can not add more than " << fleet_capacity << " cars. ERROR.";
    }
}

void edit_dialogue(cazhans& azh, car_type& car, char* id)
{
    std::cout << "Edit a Car" << std::endl;
    const lookup got = ask_id(id);
    if (got == lookup::no_input) {
        std::cout << "No input. Car Info not edited. ERROR.";
        return;
    }
    if (got == lookup::unusable || azh.search_car(id, &car) != 1) {
        std::cout << "Car ID not found.";
        return;
    }
    write_car(car);
    std::cout << "\nEnter New Info" << std::endl;
    if (!ask_car(car, true, "Car Info not edited")) {
        return;
    }
    // id still holds the identifier typed first, while car.id may hold a new one, so the slot is
    // found under the old identifier.
    azh.edit_car(id, car);  // car still carries the status it was found with
    std::cout << "Car Info Edited.";
}

void search_dialogue(const cazhans& azh, car_type& car, char* id)
{
    std::cout << "Search a Car" << std::endl;
    const lookup got = ask_id(id);
    if (got == lookup::no_input) {
        std::cout << "No input. ERROR.";
    } else if (got == lookup::usable && azh.search_car(id, &car) == 1) {
        write_car(car);
    } else {
        std::cout << "Car ID not found.";
    }
}

// Reserve (selection 5) and Cancel (selection 6): the register writes what act did.
// act changes the register, which cppcheck does not see through the member pointer.
// cppcheck-suppress constParameter
void status_dialogue(const char* heading, cazhans& azh, char* id, void (cazhans::*act)(const char*))
{
    std::cout << heading << std::endl;
    const lookup got = ask_id(id);
    if (got == lookup::no_input) {
        std::cout << "No input. ERROR.";
    } else if (got == lookup::usable) {
        (azh.*act)(id);
    } else {
        // The same text that reserve and cancel write for an identifier no car has, so both cases
        // look alike to the operator.
        std::cout << msg_car_id_not_found;
    }
}

void write_menu()
{
    std::cout << "1) Add New Car" << std::endl;
    std::cout << "2) Edit a Car" << std::endl;
    std::cout << "3) Search a Car" << std::endl;
    std::cout << "4) List of Cars" << std::endl;
    std::cout << "5) Reserve a Car" << std::endl;
    std::cout << "6) Cancel a Car" << std::endl;
    std::cout << "X) Exit" << std::endl;
    std::cout << "Press Selection:";
}

}  // namespace

void menu_loop(cazhans& azh)
{
    // Kept across rounds, so car may still hold an earlier car when Add starts; a finished Add
    // overwrites every field but reserved, which add_car clears.
    car_type car{};
    char id[id_size] = {};
    for (;;) {
        clrscr();
        write_menu();
        const int key = getche();
        if (key == key_end) {
            std::cout << std::endl;
            return;
        }
        const char ch = static_cast<char>(std::tolower(key));  // key is 0 to 255
        std::cout << std::endl;
        switch (ch) {
        case '1':
            add_dialogue(azh, car);
            break;
        case '2':
            edit_dialogue(azh, car, id);
            break;
        case '3':
            search_dialogue(azh, car, id);
            break;
        case '4':
            std::cout << "List of Cars" << std::endl;
            azh.list_car();
            break;
        case '5':
            status_dialogue("Reserve a Car", azh, id, &cazhans::reserve);
            break;
        case '6':
            status_dialogue("Cancel a Car", azh, id, &cazhans::cancel);
            break;
        case 'x':
            return;
        default:
            std::cout << "Invalid Selection";
            break;
        }
        // Holds the outcome on screen until a key is pressed, since the next round starts by
        // clearing it.
        getch();
    }
}

}  // namespace cars
