// What the transcript says about a message: who sent it to whom, what it
// is, and for plain text what it says.
#ifndef BBSIM_TRANSCRIPT_H_
#define BBSIM_TRANSCRIPT_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/bbsim/message.h"

namespace bbsim {

// "KOLVEX@BBSB" (the call without blanks around it).
std::string address(std::string_view call, std::string_view bbs);

// The title in quotes and the size in the import format:
// "\"7+ File: SAMPLE.P01\", 9786 bytes".
std::string describeMessage(const ImportMessage& message);

// What the message is, read from its 7PLUS lines, in one line:
//   "7PLUS part 1 of 3 of SAMPLE.BIN (30000 bytes), 135 data lines"
//   "7PLUS error report for SAMPLE.BIN: part 01 lines 00C 01A; part 02 ..."
//   "7PLUS correction for SAMPLE.BIN: part 01 lines 00C 01A; ..."
// Empty for a message without 7PLUS text.
std::string summarize(const ImportMessage& message);

// The body of a text message (an error reply, a note) as the transcript
// quotes it: its lines without the blank ones at either end, at most
// `maxLines` of them. Empty for a message with 7PLUS text.
std::vector<std::string> quoteBody(const ImportMessage& message,
                                   size_t maxLines);

}  // namespace bbsim

#endif  // BBSIM_TRANSCRIPT_H_
