/*
 * Drives the car register through its public calls and checks return codes, stored records and the
 * exact text on screen. The fixture swaps the buffers of std::cin and std::cout for string
 * streams, so a test queues keys, calls the register and then takes what was printed. Output piles
 * up until screen() takes it, so messages from setup steps must be discarded before a comparison.
 * Expected texts are literal and run together without separators, which fixes the number and order
 * of messages as well as their wording.
 */
#include "fleet/fleet.h"

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"

namespace {

using cars::fleet_capacity;

car_type make_car(const char* id, const char* kind = "Sedan", std::int32_t price = 900,
                  const char* color = "Red", std::int16_t model = 96, char reserved = 0)
{
    // Zeroed first, so copying at most one byte less than each array holds leaves a terminator
    // even when the text is cut.
    car_type car{};
    std::strncpy(car.id, id, sizeof car.id - 1);
    std::strncpy(car.kind, kind, sizeof car.kind - 1);
    car.price = price;
    std::strncpy(car.color, color, sizeof car.color - 1);
    car.model = model;
    car.reserved = reserved;
    return car;
}

// Captures what the register writes, and feeds the keys its listing pauses for.
class FleetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Giving std::cin a new buffer also clears its state bits, so an end of input met in one
        // test does not carry into the next.
        old_in_ = std::cin.rdbuf(keys_.rdbuf());
        old_out_ = std::cout.rdbuf(screen_.rdbuf());
        // The console state is global and outlives the fixture, so each test starts it afresh.
        cars::console = cars::console_state{};
    }
    void TearDown() override
    {
        // The string streams die with the fixture, so the global streams must let go of their
        // buffers before that.
        std::cin.rdbuf(old_in_);
        std::cout.rdbuf(old_out_);
    }
    // Replaces the whole queue and starts reading at its beginning; keys left over from before are
    // lost.
    void keys(const std::string& k) { keys_.str(k); }
    std::string screen()
    {
        std::string s = screen_.str();
        screen_.str("");
        return s;
    }
    // std::cin reads through the buffer that keys_ owns, so the read position of keys_ tells how
    // many keys were taken.
    std::string keys_left() { return keys_.str().substr(static_cast<std::size_t>(keys_.tellg())); }
    // The identifiers the listing shows, in its order: the register seen as the operator sees it.
    std::vector<std::string> listed()
    {
        // One key for each car of a full register and one to spare, so the pauses cannot run out
        // of input.
        keys(std::string(fleet_capacity + 1, 'k'));
        // Drops pending output, so a test has to check its messages before it calls listed().
        screen();
        azh_.list_car();
        const std::string shown = screen();
        std::vector<std::string> ids;
        const std::string label = "ID     : ";
        for (std::size_t at = shown.find(label); at != std::string::npos;
             at = shown.find(label, at + 1)) {
            ids.push_back(
                shown.substr(at + label.size(), shown.find('\n', at) - at - label.size()));
        }
        return ids;
    }
    car_type found(const char* id)
    {
        // A recognisable record goes in, so a failed search does not hand back uninitialised data;
        // the expectation reports the miss but lets the test go on.
        car_type car = make_car("untouched");
        EXPECT_EQ(azh_.search_car(id, &car), 1) << id;
        return car;
    }

    cazhans azh_;

private:
    std::istringstream keys_;
    std::ostringstream screen_;
    std::streambuf* old_in_ = nullptr;
    std::streambuf* old_out_ = nullptr;
};

TEST_F(FleetTest, EmptyRegisterFindsNothingAndListsWithoutPausing)
{
    keys("k");
    car_type car = make_car("mine");
    EXPECT_EQ(azh_.search_car("A1", &car), 0);
    EXPECT_STREQ(car.id, "mine");
    azh_.edit_car("A1", make_car("B2"));
    azh_.reserve("A1");
    azh_.cancel("A1");
    azh_.list_car();
    // Edit, reserve and cancel all miss, yet two messages are expected: one of the three says
    // nothing.
    EXPECT_EQ(screen(), "CAR ID NOT FOUND. ERROR.CAR ID NOT FOUND. ERROR.End if List.");
    EXPECT_EQ(keys_left(), "k");
}

TEST_F(FleetTest, ListingShowsEveryCarInOrderWithAPauseAfterEach)
{
    azh_.add_car(make_car("A1"));
    azh_.add_car(make_car("B2", "Van", 0, "Blue", -5));
    azh_.add_car(make_car("C3", "Truck", -7, "Green", 32767));
    azh_.reserve("B2");
    screen();
    // Four keys for three cars: the "d" left at the end shows that each car takes exactly one.
    keys("abcd");
    azh_.list_car();
    EXPECT_EQ(screen(), "-------------------------\nID     : A1\nKind   : Sedan\nPrice  : 900\n"
                        "Color  : Red\nModel  : 96\nStatus : FREE\n"
                        "-------------------------\nID     : B2\nKind   : Van\nPrice  : 0\n"
                        "Color  : Blue\nModel  : -5\nStatus : Reserved\n"
                        "-------------------------\nID     : C3\nKind   : Truck\nPrice  : -7\n"
                        "Color  : Green\nModel  : 32767\nStatus : FREE\n"
                        "End if List.");
    EXPECT_EQ(keys_left(), "d");
}

TEST_F(FleetTest, DuplicatesActOnTheCarAddedFirst)
{
    azh_.add_car(make_car("A1", "First"));
    azh_.add_car(make_car("A1", "Second"));
    EXPECT_STREQ(found("A1").kind, "First");
    azh_.reserve("A1");
    azh_.reserve("A1");
    EXPECT_EQ(screen(),
              "Car Reserved. Done.Car Already Reserved. can not be reserved again. ERROR.");
    azh_.edit_car("A1", make_car("A1", "Edited", 1, "Red", 1, 1));
    EXPECT_STREQ(found("A1").kind, "Edited");
    screen();
    keys("kkk");
    azh_.list_car();
    const std::string shown = screen();
    const std::string second = "ID     : A1\nKind   : Second\nPrice  : 900\nColor  : Red\n"
                               "Model  : 96\nStatus : FREE\n";
    // The search starts at the edited car, which also checks the order. If that car is missing,
    // the start is npos and this search fails too.
    EXPECT_NE(shown.find(second, shown.find("Kind   : Edited")), std::string::npos)
        << "the car added second, as it was: " << shown;
}

TEST_F(FleetTest, LetterCaseCountsAndTheWholeIdentifierMustMatch)
{
    azh_.add_car(make_car("Ab1"));
    car_type car{};
    for (const char* other : {"ab1", "AB1", "Ab", "Ab12", ""}) {
        EXPECT_EQ(azh_.search_car(other, &car), 0) << other;
    }
    EXPECT_EQ(azh_.search_car("Ab1", &car), 1);
}

TEST_F(FleetTest, ReserveAndCancelEachRefuseToRepeat)
{
    azh_.add_car(make_car("A1"));
    azh_.cancel("A1");
    azh_.reserve("A1");
    azh_.reserve("A1");
    // The lookup sits between two cancellations and a repeated reservation, yet adds nothing to
    // the text expected below, so searching must stay silent.
    EXPECT_EQ(found("A1").reserved, 1);
    azh_.cancel("A1");
    azh_.cancel("A1");
    EXPECT_EQ(found("A1").reserved, 0);
    EXPECT_EQ(screen(), "Car is already FREE. can not be canceled again. ERROR."
                        "Car Reserved. Done."
                        "Car Already Reserved. can not be reserved again. ERROR."
                        "Car Canceled. Done."
                        "Car is already FREE. can not be canceled again. ERROR.");
}

TEST_F(FleetTest, AddStoresEveryCarFree)
{
    // The last argument hands the car over as already reserved; adding must store 0 all the same,
    // whereas an edit keeps the flag it is given.
    EXPECT_EQ(azh_.add_car(make_car("A1", "Sedan", 1, "Red", 1, 1)), 1);
    EXPECT_EQ(found("A1").reserved, 0);
}

TEST_F(FleetTest, EditStoresTheWholeRecordItIsGiven)
{
    azh_.add_car(make_car("A1"));
    azh_.reserve("A1");
    car_type car = found("A1");
    std::strcpy(car.id, "Z9");
    car.price = 5;
    azh_.edit_car("A1", car);
    car_type gone{};
    EXPECT_EQ(azh_.search_car("A1", &gone), 0);
    const car_type edited = found("Z9");
    EXPECT_EQ(edited.price, 5);
    EXPECT_EQ(edited.reserved, 1);
    // A single entry shows that the edit replaced the record in place, new identifier included,
    // and did not append a second one.
    EXPECT_EQ(listed(), std::vector<std::string>{"Z9"});
}

TEST_F(FleetTest, FullRegisterRefusesTheHundredAndFirstCarAndChangesNothing)
{
    for (int i = 0; i < fleet_capacity; ++i) {
        ASSERT_EQ(azh_.add_car(make_car(std::to_string(i).c_str())), 1);
    }
    EXPECT_EQ(azh_.add_car(make_car("extra")), 0);
    const std::vector<std::string> ids = listed();
    // Must stop the test on a mismatch, because back() on an empty vector is undefined.
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(fleet_capacity));
    EXPECT_EQ(ids.back(), "99");
    car_type car{};
    EXPECT_EQ(azh_.search_car("extra", &car), 0);
}

}  // namespace
