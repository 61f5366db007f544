// The program at a pseudo-terminal brought to where it waits for the keyboard.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "pty_session.h"

inline const std::string selection = "X) Exit\r\nPress Selection:";

// The program has shown text and sleeps, waiting for the keyboard.
inline bool waits_after(pty_session& s, const std::string& text)
{
    return s.expect(text) && reaches_state(s.pid(), 'S');
}

inline bool at_menu(pty_session& s)
{
    return waits_after(s, selection);
}

enum class wait_kind { key, typed_answer };

inline void reach(pty_session& s, wait_kind at)
{
    ASSERT_TRUE(at_menu(s));
    if (at == wait_kind::typed_answer) {
        s.send("3A");
        ASSERT_TRUE(waits_after(s, "ID : A"));
    }
}
