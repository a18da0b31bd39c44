#pragma once

// The messages between the program and its extension in the web process (see
// script_extension.cpp). Plain names and GVariant type strings, shared by both sides.

namespace ruvu::desktop::script_messages {

// The program asks the page's web process to run a script: its one parameter, of type
// kRunScriptType, is the body of an async function. The extension runs it in the program's
// own script world of the main frame, with no user gesture, and replies with a message of
// the same name whose parameters (kReplyType) are a kind and a text.
inline constexpr const char* kRunScript = "run-script";
inline constexpr const char* kRunScriptType = "(s)";
inline constexpr const char* kReplyType = "(ss)";

// The kinds of reply: the function's result was a text (the text), some other value (an
// empty text), or the script threw or its promise was rejected (the error's message).
inline constexpr const char* kText = "text";
inline constexpr const char* kOtherValue = "value";
inline constexpr const char* kError = "error";

}  // namespace ruvu::desktop::script_messages
