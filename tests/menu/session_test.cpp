// Whole sessions: a script in, the transcript out, byte for byte, through the built program and
// in-process alike.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases.h"
#include "run_program.h"
#include "session.h"

namespace {

using cases::operator<<;

// One command: the menu, the echoed key, its line end, what the command wrote, and the line end
// that stands for the screen clear before the next menu.
std::string cycle(const std::string& echo, const std::string& body)
{
    // For a key that is not printable the echo is empty but its line end is still written, so
    // cycle("", "Invalid Selection") is the menu, an empty line and the message. The body is given
    // without a final line end, since one is added here.
    return menu() + echo + "\n" + body + "\n";
}

// What follows the last menu of a script that leaves with x. A capital X is echoed as typed, so
// its case spells out its own ending.
const std::string exit_x = "x\n";
const std::string ends = "\n";  // end of input at the menu

// The values are given as the program prints them, which may differ from how they were typed.
// There is no line end after the status: in a search cycle() adds it, while the listing and the
// edit dialogue begin their next text with one.
std::string block(const std::string& id, const std::string& kind, const std::string& price,
                  const std::string& color, const std::string& model, bool reserved = false)
{
    return "ID     : " + id + "\nKind   : " + kind + "\nPrice  : " + price + "\nColor  : " + color +
           "\nModel  : " + model + "\n" + (reserved ? "Status : Reserved" : "Status : FREE");
}

// The answers are input and never appear in the transcript, so the prompts of a dialogue stand
// side by side on one line. A dialogue refused part way shows just the prompts up to the refused
// answer. The text must go on ending in "Model : ", because a refusal case below cuts those last
// eight characters off.
const std::string add_prompts = "Add New Car\nID : Kind : Price : Color : Model : ";
const std::string added = add_prompts + "Car Added";
// Begins with a line end because it follows a block, which has none of its own.
const std::string edit_prompts =
    "\nEnter New Info\nNew ID : New Kind : New Price : New Color : New Model : ";

struct session_case {
    std::string name;
    // Bytes exactly as typed. A hexadecimal escape takes in every hex digit after it, so a literal
    // is split where the next character is one, as in "\x9b" "2J". A zero byte needs a string
    // built with an explicit length, as in std::string("\0k", 2), or the script would stop there.
    std::string script;
    // Numbers appear here in decimal: a price typed 010 is octal and shows as 8, and a model typed
    // 0x1F shows as 31. A number ends at the first character that cannot belong to it, and the
    // next answer starts there. So "08 -0X10" is price 0, color 8 and model -16, and "12abc 32767"
    // is price 12, color abc and model 32767.
    std::string expected;
};

// The line end has two uses: it ends the identifier, and it is then the key that answers the pause
// after the result. The next command can therefore follow at once.
std::string search(const std::string& id)
{
    return "3" + id + "\n";
}

// Adds 101 cars, C0 to C100, one more than the register holds. The two searches then tell the last
// car kept from the one refused.
std::string full_register_script()
{
    std::string script;
    for (int i = 0; i <= 100; ++i) {
        script += "1C" + std::to_string(i) + " Van 1 Red 2\n";
    }
    return script + search("C99") + search("C100") + "x";
}

// Must stay in step with full_register_script(): 100 adds that succeed, one that is refused, two
// searches and the exit.
std::string full_register_transcript()
{
    std::string out;
    for (int i = 0; i < 100; ++i) {
        out += cycle("1", added);
    }
    // A full register is reported only after all five answers, so every prompt comes before the
    // message.
    out += cycle("1", add_prompts + "Car List Full. can not add more than 100 cars. ERROR.");
    out += cycle("3", "Search a Car\nID : " + block("C99", "Van", "1", "Red", "2"));
    out += cycle("3", "Search a Car\nID : Car ID not found.");
    return out + menu() + exit_x;
}

// The car that most cases start from. Its line end is the pause key after "Car Added", so another
// command can be appended directly.
const std::string a1 = "1A1 Sedan 900 Red 96\n";
const std::string a1_block = block("A1", "Sedan", "900", "Red", "96");
// Its first 19 characters are the longest identifier that fits, which the cases take with
// substr(0, 19).
const std::string long_id = "ABCDEFGHIJKLMNOPQRST";  // 20 characters: one too many

// Each command in a transcript is one cycle(), and each transcript closes with a bare menu
// followed by exit_x, ends or a capital X. When adding a case, count the keys: every command takes
// a pause key after its output, usually the line end of its last answer. A missing or spare key
// shifts everything after it, for instance turning the pause into the next selection.
std::vector<session_case> session_cases()
{
    const std::string m = menu();
    // The listing of no cars needs just the pause key. After a refused add, this cycle is the
    // proof that nothing was stored. With cars in the register there is also one key for each: in
    // "4abcx" with two cars, a follows the first, b the second, c is the pause and x leaves.
    const std::string empty_list = cycle("4", "List of Cars\nEnd if List.");
    return {
        // The menu loop.
        {"ExitLowerCase", "x", m + exit_x},
        {"ExitUpperCaseEchoedAsTyped", "X", m + "X\n"},
        {"EndOfInputAtTheMenu", "", m + ends},
        {"ListOfAnEmptyRegister", "4 x", empty_list + m + exit_x},
        {"InvalidKeysThenAPause", "9k\nkak\xe9k" + std::string("\0k", 2) + "\x1bkx",
         cycle("9", "Invalid Selection") + cycle("", "Invalid Selection") +
             cycle("a", "Invalid Selection") + cycle("", "Invalid Selection") +
             cycle("", "Invalid Selection") + cycle("", "Invalid Selection") + m + exit_x},
        {"ArgumentsOfOtherLettersDoNotExit", "qkx", cycle("q", "Invalid Selection") + m + exit_x},

        // The dialogues.
        {"AddThenSearch", a1 + search("A1") + "x",
         cycle("1", added) + cycle("3", "Search a Car\nID : " + a1_block) + m + exit_x},
        {"AnswersOnLinesOfTheirOwnAndBlankLines",
         "1\n\nA1\n\n  Sedan\n900\nRed\n96\n" + search("A1") + "x",
         cycle("1", added) + cycle("3", "Search a Car\nID : " + a1_block) + m + exit_x},
        {"IdentifierOfTwoWords", "1A 1 900 Red 96\n" + search("A") + "x",
         cycle("1", added) +
             cycle("3", "Search a Car\nID : " + block("A", "1", "900", "Red", "96")) + m + exit_x},
        {"ListingPausesAfterEachCar", a1 + "1B2 Van 0 Blue -5\n" + "4abcx",
         cycle("1", added) + cycle("1", added) +
             cycle("4", "List of Cars\n-------------------------\n" + a1_block +
                            "\n-------------------------\n" +
                            block("B2", "Van", "0", "Blue", "-5") + "\nEnd if List.") +
             m + exit_x},
        {"EditKeepsTheStatusAndTakesTheNewIdentifier",
         a1 + "5A1\n2A1\nB2 Van 500 Blue 97\n" + search("B2") + search("A1") + "x",
         cycle("1", added) + cycle("5", "Reserve a Car\nID : Car Reserved. Done.") +
             cycle("2", "Edit a Car\nID : " + block("A1", "Sedan", "900", "Red", "96", true) +
                            edit_prompts + "Car Info Edited.") +
             cycle("3", "Search a Car\nID : " + block("B2", "Van", "500", "Blue", "97", true)) +
             cycle("3", "Search a Car\nID : Car ID not found.") + m + exit_x},
        {"NotFoundOnAnEmptyRegister", "2A1\n3A1\n5A1\n6A1\nx",
         cycle("2", "Edit a Car\nID : Car ID not found.") +
             cycle("3", "Search a Car\nID : Car ID not found.") +
             cycle("5", "Reserve a Car\nID : CAR ID NOT FOUND. ERROR.") +
             cycle("6", "Cancel a Car\nID : CAR ID NOT FOUND. ERROR.") + m + exit_x},
        {"ReserveAndCancelTwice", a1 + "5A1\n5A1\n6A1\n6A1\nx",
         cycle("1", added) + cycle("5", "Reserve a Car\nID : Car Reserved. Done.") +
             cycle("5",
                   "Reserve a Car\nID : Car Already Reserved. can not be reserved again. ERROR.") +
             cycle("6", "Cancel a Car\nID : Car Canceled. Done.") +
             cycle("6",
                   "Cancel a Car\nID : Car is already FREE. can not be canceled again. ERROR.") +
             m + exit_x},
        {"LetterCaseCounts", a1 + search("a1") + "x",
         cycle("1", added) + cycle("3", "Search a Car\nID : Car ID not found.") + m + exit_x},
        {"DuplicatesFindTheFirst", a1 + "1A1 Van 5 Blue 7\n" + search("A1") + "x",
         cycle("1", added) + cycle("1", added) + cycle("3", "Search a Car\nID : " + a1_block) + m +
             exit_x},

        // The number syntax.
        {"NumberSyntax",
         "1P1 Van 010 Red 0x1F\n1P2 Van 08 -0X10\n1P3 Van 12abc 32767\n" + search("P1") +
             search("P2") + search("P3") + "x",
         cycle("1", added) + cycle("1", added) + cycle("1", added) +
             cycle("3", "Search a Car\nID : " + block("P1", "Van", "8", "Red", "31")) +
             cycle("3", "Search a Car\nID : " + block("P2", "Van", "0", "8", "-16")) +
             cycle("3", "Search a Car\nID : " + block("P3", "Van", "12", "abc", "32767")) + m +
             exit_x},

        // Bad answers end the dialogue, change nothing and leave the next command working.
        {"PriceNotANumber", "1A1 Sedan abc Red 96\n4kx",
         cycle("1",
               "Add New Car\nID : Kind : Price : Price is not a number. Car not added. ERROR.") +
             empty_list + m + exit_x},
        {"ModelNotANumber", "1A1 Sedan 9 Red -\n4kx",
         cycle("1", add_prompts + "Model is not a number. Car not added. ERROR.") + empty_list + m +
             exit_x},
        {"PriceOutOfRange", "1A1 Sedan 2147483648 Red 96\n4kx",
         cycle("1", "Add New Car\nID : Kind : Price : Price out of range. Car not added. ERROR.") +
             empty_list + m + exit_x},
        {"ModelOutOfRange", "1A1 Sedan 1 Red -32769\n4kx",
         cycle("1", add_prompts + "Model out of range. Car not added. ERROR.") + empty_list + m +
             exit_x},
        {"IdTooLong", "1" + long_id + " Sedan 1 Red 2\n4kx",
         cycle("1", "Add New Car\nID : ID longer than 19 characters. Car not added. ERROR.") +
             empty_list + m + exit_x},
        {"KindTooLong", "1A1 " + std::string(30, 'k') + " 1 Red 2\n4kx",
         cycle("1",
               "Add New Car\nID : Kind : Kind longer than 29 characters. Car not added. ERROR.") +
             empty_list + m + exit_x},
        {"LongestWordsFit",
         "1" + long_id.substr(0, 19) + " " + std::string(29, 'k') + " 1 " + std::string(29, 'c') +
             " 2\n" + search(long_id.substr(0, 19)) + "x",
         cycle("1", added) +
             cycle("3", "Search a Car\nID : " + block(long_id.substr(0, 19), std::string(29, 'k'),
                                                      "1", std::string(29, 'c'), "2")) +
             m + exit_x},
        {"ControlCharacters", "1A\x01 V 1 R 2\n1A1 V\x1b[2J 1 R 2\n1A1 V 1 R\x7f 2\n4kx",
         cycle("1", "Add New Car\nID : ID has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Kind has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Price : Color : Color has a control character. Car "
                   "not added. ERROR.") +
             empty_list + m + exit_x},
        // C1 controls, as UTF-8 (U+009B) or as a byte that is no part of a character; a
        // character whose bytes include 0x80 to 0x9F is none.
        {"C1Controls",
         "1A\xc2\x9b"
         "2J V 1 R 2\n1A1 V\x9b"
         "2J 1 R 2\n1A1 V 1 R\xe2\x82 2\n1\xc5\x91 V 1 R 2\n" +
             search("\xc5\x91") + "x",
         cycle("1", "Add New Car\nID : ID has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Kind has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Price : Color : Color has a control character. Car "
                   "not added. ERROR.") +
             cycle("1", added) +
             cycle("3", "Search a Car\nID : " + block("\xc5\x91", "V", "1", "R", "2")) + m +
             exit_x},
        // The controls that reorder what is shown after them: a stored one would turn the
        // listing around. The characters beside them are kept.
        {"BidirectionalControls",
         "1Q\xe2\x80\xae"
         "ABC V 1 R 2\n1A1 V\xe2\x81\xa6 1 R 2\n1A1 V 1 R\xd8\x9c 2\n1\xe2\x80\x90 V 1 R 2\n" +
             search("\xe2\x80\x90") + "x",
         cycle("1", "Add New Car\nID : ID has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Kind has a control character. Car not added. ERROR.") +
             cycle("1",
                   "Add New Car\nID : Kind : Price : Color : Color has a control character. Car "
                   "not added. ERROR.") +
             cycle("1", added) +
             cycle("3", "Search a Car\nID : " + block("\xe2\x80\x90", "V", "1", "R", "2")) + m +
             exit_x},
        {"NoInputInAdd", "1A1 Sedan",
         cycle("1", "Add New Car\nID : Kind : Price : No input. Car not added. ERROR.") + m + ends},
        {"BadNewValueLeavesTheCarAsItWas", a1 + "2A1\nB2 Van x\n" + search("A1") + "x",
         cycle("1", added) +
             cycle("2", "Edit a Car\nID : " + a1_block +
                            "\nEnter New Info\nNew ID : New Kind : New Price : Price is not a "
                            "number. Car Info not edited. ERROR.") +
             cycle("3", "Search a Car\nID : " + a1_block) + m + exit_x},
        {"NoInputInEditsNewValues", a1 + "2A1\nB2",
         cycle("1", added) +
             cycle("2", "Edit a Car\nID : " + a1_block +
                            "\nEnter New Info\nNew ID : New Kind : No input. Car Info not edited. "
                            "ERROR.") +
             m + ends},
        {"NoInputAtEditsLookup", "2",
         cycle("2", "Edit a Car\nID : No input. Car Info not edited. ERROR.") + m + ends},
        {"NoInputAtSearchLookup", "3",
         cycle("3", "Search a Car\nID : No input. ERROR.") + m + ends},
        {"NoInputAtReserveLookup", "5  \n",
         cycle("5", "Reserve a Car\nID : No input. ERROR.") + m + ends},
        {"NoInputAtCancelLookup", "6",
         cycle("6", "Cancel a Car\nID : No input. ERROR.") + m + ends},
        {"UnusableLookupIsNotFoundAndNothingMoreIsDropped",
         "1" + long_id.substr(0, 19) + " V 1 R 2\n3" + long_id + " 5" + long_id + "\n6A\x01\n2" +
             long_id + "\nx",
         cycle("1", added) + cycle("3", "Search a Car\nID : Car ID not found.") +
             cycle("5", "Reserve a Car\nID : CAR ID NOT FOUND. ERROR.") +
             cycle("6", "Cancel a Car\nID : CAR ID NOT FOUND. ERROR.") +
             cycle("2", "Edit a Car\nID : Car ID not found.") + m + exit_x},
        {"FullRegister", full_register_script(), full_register_transcript()},

        // Line ends and the bytes some systems take for them.
        {"LoneCarriageReturnsAreKeys", "\r\rx", cycle("", "Invalid Selection") + m + exit_x},
        {"CarriageReturnBeforeALineEndIsPartOfIt", "4\r\r\nkx",
         empty_list + cycle("", "Invalid Selection") + m + exit_x},
        {"RefusedLineRunsOnPastALoneCarriageReturn", "1A1 Sedan abc\rk\n4kx",
         cycle("1",
               "Add New Car\nID : Kind : Price : Price is not a number. Car not added. ERROR.") +
             empty_list + m + exit_x},
        {"EndOfFileByteIsAControlByte",
         "\x1ak1A\x1a"
         "B K 1 C 2\n4kx",
         cycle("", "Invalid Selection") +
             cycle("1", "Add New Car\nID : ID has a control character. Car not added. ERROR.") +
             empty_list + m + exit_x},
    };
}

// The same script with CR LF line ends; a CR already before a line end stays as it is.
std::string with_crlf(const std::string& script)
{
    std::string crlf;
    for (std::size_t i = 0; i < script.size(); ++i) {
        // Looks at the byte before in the source script, not in the result, so "\n\n" becomes
        // "\r\n\r\n" while "\r\r\n" is unchanged. The test for i == 0 comes first because a script
        // may open with a line end, which has no byte before it. Carriage returns elsewhere are
        // copied as they are.
        if (script[i] == '\n' && (i == 0 || script[i - 1] != '\r')) {
            crlf += '\r';
        }
        crlf += script[i];
    }
    return crlf;
}

// Every case goes through four tests: the built program and the in-process session, each with LF
// and with CR LF line ends. All four compare with the same transcript, so a difference between the
// two ways of running shows up as a failure in one of them.
class Session : public testing::TestWithParam<session_case> {};

TEST_P(Session, BinaryWritesTheTranscriptAndExitsZero)
{
    const program_run run = run_program(GetParam().script);
    EXPECT_EQ(run.out, GetParam().expected) << run;
    EXPECT_TRUE(exited_with(run, 0));
}

// Compares the transcript alone; the exit status is checked in the tests that run the built
// program.
TEST_P(Session, InProcessWritesTheTranscript)
{
    EXPECT_EQ(run_in_process(GetParam().script), GetParam().expected);
}

// The transcript must not change at all. The pair CR LF has to count as one pause key: in
// "3A1\r\nx", if the carriage return alone answered the pause, the line feed would be taken at the
// menu as an invalid selection. Nor may the carriage return become part of an answer.
TEST_P(Session, BinaryTakesCrLfLineEndsAsLf)
{
    const program_run run = run_program(with_crlf(GetParam().script));
    EXPECT_EQ(run.out, GetParam().expected) << run;
    EXPECT_TRUE(exited_with(run, 0));
}

TEST_P(Session, InProcessTakesCrLfLineEndsAsLf)
{
    EXPECT_EQ(run_in_process(with_crlf(GetParam().script)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Session, testing::ValuesIn(session_cases()), cases::case_name());

// A refused answer's line end is the pause key, as after a good answer, so a script whose
// commands stand on lines of their own goes on after a refusal exactly as without it.
struct refusal_case {
    const char* name;
    // Its first character must be the menu key, since SetUp() takes the echo of the refused
    // command from it.
    std::string line;  // the refused command, with its line end
    // Without the final line end, which cycle() adds.
    std::string body;  // what its dialogue writes
};

// The script with the refused command among others, and the transcript of the same script
// without it, with the refused command's own cycle put in its place.
class RefusalInAScript : public testing::TestWithParam<refusal_case> {
protected:
    // Builds two scripts that differ only in the refused line, runs the plain one in-process and
    // splices the refused command's cycle into its transcript. The expectation thus rests on the
    // program's own output for the plain script, whose kinds of command the Session cases check
    // against literal text.
    void SetUp() override
    {
        const std::vector<std::string> before = {a1, search("A1")};
        // These commands would show a change left behind by the refusal. Reserving A1 needs that
        // car still under its identifier, and "4kk\n" has keys for exactly two cars and the pause,
        // so a third car in the register would put the rest out of step.
        const std::vector<std::string> after = {"5A1\n", "1B2 Van 5 Blue 7\n", search("B2"),
                                                "4kk\n", "x"};
        std::string plain;
        for (const auto& line : before) {
            plain += line;
        }
        // At this point plain holds just the commands before the refusal. From here on both
        // scripts get the same lines.
        script = plain + GetParam().line;
        for (const auto& line : after) {
            plain += line;
            script += line;
        }
        expected = run_in_process(plain);
        std::size_t third_menu = 0;
        // Finds the menu of the third command, the first one after the refusal: the first pass
        // starts at 0, and the next two start one byte past the last match. The 3 is the number of
        // commands in before plus one, so it has to change with that list.
        for (int i = 0; i < 3; ++i) {
            third_menu = expected.find(menu(), i == 0 ? 0 : third_menu + 1);
        }
        // The inserted cycle opens with its own menu, so it goes in right in front of the third
        // menu, which then belongs to the command after the refusal.
        expected.insert(third_menu, cycle(GetParam().line.substr(0, 1), GetParam().body));
    }

    std::string script;
    std::string expected;
};

// Fails if any of the refused line is left over. In "1X9 Van abc Blue 7\n" the words after abc
// would otherwise be read as menu keys, and the line end has to remain as the pause.
TEST_P(RefusalInAScript, InProcessLeavesTheRestOfTheScriptAligned)
{
    EXPECT_EQ(run_in_process(script), expected);
}

TEST_P(RefusalInAScript, BinaryLeavesTheRestOfTheScriptAlignedAndExitsZero)
{
    const program_run run = run_program(script);
    EXPECT_EQ(run.out, expected) << run;
    EXPECT_TRUE(exited_with(run, 0));
}

// The lines are refused at different prompts, so varying amounts of text are left to drop. In the
// color case the last eight characters of add_prompts, "Model : ", are cut off, because the
// refusal comes before that prompt. The edit case gives B2 as the new identifier before its bad
// price: A1 must keep its old one, or the later "5A1" would not find it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalInAScript,
    testing::Values(
        refusal_case{"PriceNotANumber", "1X9 Van abc Blue 7\n",
                     "Add New Car\nID : Kind : Price : Price is not a number. Car not added. "
                     "ERROR."},
        refusal_case{"PriceNotANumberInAnAddOfACarAlreadyThere", "1A1 Sedan abc Red 96\n",
                     "Add New Car\nID : Kind : Price : Price is not a number. Car not added. "
                     "ERROR."},
        refusal_case{"ModelOutOfRange", "1X9 Van 5 Blue 99999\n",
                     add_prompts + "Model out of range. Car not added. ERROR."},
        refusal_case{"IdTooLong", "1" + long_id + " Van 5 Blue 7\n",
                     "Add New Car\nID : ID longer than 19 characters. Car not added. ERROR."},
        refusal_case{"ControlCharacterInKind", "1X9 V\x01n 5 Blue 7\n",
                     "Add New Car\nID : Kind : Kind has a control character. Car not added. "
                     "ERROR."},
        refusal_case{"C1ControlInColor", "1X9 Van 5 Bl\xc2\x85ue 7\n",
                     add_prompts.substr(0, add_prompts.size() - 8) +
                         "Color has a control character. Car not added. ERROR."},
        refusal_case{"BadNewValueInEdit", "2A1\nB2 Van x y z\n",
                     "Edit a Car\nID : " + a1_block +
                         "\nEnter New Info\nNew ID : New Kind : New Price : " +
                         "Price is not a number. Car Info not edited. ERROR."}),
    cases::case_name());

}  // namespace
