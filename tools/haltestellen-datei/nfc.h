// Unicode composition for texts read from outside, as the window's text
// fields compose what is typed or pasted into them.
#pragma once

#include <string>
#include <string_view>

// The text in form NFC: "a" and a combining diaeresis become "ä".  Takes and
// gives UTF-8.
std::string ComposeNfc(std::string_view utf8);
