/*
 * Pins the JavaScript that key_script builds to dispatch a keyboard event in a page. One test
 * compares complete scripts from a table, one checks where spaces may occur for each forwarded
 * key, and one checks that other keys give no script and no names.
 */
#include "keys/key_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestal {
namespace {

struct ScriptCase {
  KeyEventType type;
  VirtualKey key;
  // In the order of key_script's parameters. `meta` is the caller's choice and not derived from
  // the key: the table has a Windows key-up with it true and another with it false.
  bool ctrl, alt, shift, meta;
  std::string expected;
};

// Written out in full, byte for byte, as pages receive them.
const ScriptCase script_cases[] = {
    {KeyEventType::KeyDown, vk::left_windows, false, false, false, true,
     R"(window.dispatchEvent(new KeyboardEvent("keydown",{key:"Meta",code:"MetaLeft",ctrlKey:false,altKey:false,shiftKey:false,metaKey:true,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyUp, vk::left_windows, false, false, false, true,
     R"(window.dispatchEvent(new KeyboardEvent("keyup",{key:"Meta",code:"MetaLeft",ctrlKey:false,altKey:false,shiftKey:false,metaKey:true,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyUp, vk::right_windows, false, false, false, false,
     R"(window.dispatchEvent(new KeyboardEvent("keyup",{key:"Meta",code:"MetaRight",ctrlKey:false,altKey:false,shiftKey:false,metaKey:false,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyDown, vk::tab, false, true, true, false,
     R"(window.dispatchEvent(new KeyboardEvent("keydown",{key:"Tab",code:"Tab",ctrlKey:false,altKey:true,shiftKey:true,metaKey:false,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyDown, vk::space, false, true, false, false,
     R"(window.dispatchEvent(new KeyboardEvent("keydown",{key:" ",code:"Space",ctrlKey:false,altKey:true,shiftKey:false,metaKey:false,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyDown, vk::f4, false, true, false, false,
     R"(window.dispatchEvent(new KeyboardEvent("keydown",{key:"F4",code:"F4",ctrlKey:false,altKey:true,shiftKey:false,metaKey:false,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyDown, vk::escape, true, false, false, false,
     R"(window.dispatchEvent(new KeyboardEvent("keydown",{key:"Escape",code:"Escape",ctrlKey:true,altKey:false,shiftKey:false,metaKey:false,bubbles:true,cancelable:true})))"},
    {KeyEventType::KeyUp, vk::escape, true, true, true, true,
     R"(window.dispatchEvent(new KeyboardEvent("keyup",{key:"Escape",code:"Escape",ctrlKey:true,altKey:true,shiftKey:true,metaKey:true,bubbles:true,cancelable:true})))"},
};

// Both Windows keys have the key name "Meta" and differ only in their code, MetaLeft or MetaRight.
TEST(KeyScript, IsByteExactForEveryForwardedKey) {
  for (const auto& c : script_cases) {
    EXPECT_EQ(key_script(c.type, c.key, c.ctrl, c.alt, c.shift, c.meta), c.expected);
  }
}

// The one space every script needs is in "new KeyboardEvent"; the space key adds a second as its
// key name, so it counts 2 and the others 1.
TEST(KeyScript, HasSpacesOnlyInTheConstructorAndTheSpaceKeyName) {
  for (VirtualKey key : forwarded_keys) {
    const std::string script = key_script(KeyEventType::KeyDown, key, true, true, true, true);
    const auto spaces = std::count(script.begin(), script.end(), ' ');
    EXPECT_EQ(spaces, key == vk::space ? 2 : 1) << script;
    // "new" has three letters, so its start plus 3 is the space after it, which must be the first
    // in the script.
    EXPECT_EQ(script.find(' '), script.find("new KeyboardEvent") + 3) << script;
  }
}

// key_script and key_names must agree on which keys are unknown. Code 0 is among them, and the
// answer is an empty string rather than a script with blank names.
TEST(KeyScript, IsEmptyForKeysThatAreNeverForwarded) {
  for (VirtualKey key : {0u, 13u, 65u, 160u, 162u, 164u, 93u, 116u}) {
    EXPECT_EQ(key_script(KeyEventType::KeyDown, key, false, false, false, false), "") << key;
    EXPECT_FALSE(key_names(key)) << key;
  }
}

}  // namespace
}  // namespace kestal
