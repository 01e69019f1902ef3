// Fields of the request message: the sender, the title, the body's keyword
// lines and R: lines, and the reply address made of them.
#ifndef KOLVEX_DRIVER_HEADER_FIELDS_H_
#define KOLVEX_DRIVER_HEADER_FIELDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

class File;
struct RunContext;

// The beginning of a 7PLUS header line; keyword lines stand before it.
inline constexpr std::string_view kSevenPlusStart = " go_7+.";

// Longest call sign kept in senderCall and replyTo.
inline constexpr size_t kMaxCallLength = 29;

// Ends `text` at its first CR or LF; a text without either stays.
void cutLineEnd(std::string& text);

// White space as the C library knows it: blank, tab, LF, VT, FF and CR.
bool isWhiteSpace(char c);
// The words of a line, as separated by white space.
std::vector<std::string_view> splitWords(std::string_view line);

// Reads the next line of at most 79 characters (line end kept) as the text
// it is: a NUL byte ends it. False at the end of the input.
bool readTextLine(File& in, std::string* line);

// The sender's call sign from the message's first line: its sixth word, or
// its fourth when it has fewer than six, empty when it has fewer than four;
// upper case, at most kMaxCallLength characters. Empty too when the line
// has nothing but white space after its first '<'.
std::string senderCallFromHeader(std::string_view firstLine);

// The requested name from the title line: the text six characters after
// "FILE:" when the line holds it, else the whole line; upper case, cut at its
// line end, with a '\' put in front unless it begins with a separator or
// holds a ':'.
std::string requestedNameFromTitle(std::string_view titleLine);

// The value of the first line from the stream's position on that holds
// `keyword` (compared without regard to case): the rest of that line after
// it, blanks and tabs at its start passed over, cut at its line end, upper
// case. None when the message or the keyword lines (a line beginning
// " go_7+.") end first. The stream position is the same afterwards.
std::optional<std::string> findKeyword(File& in, std::string_view keyword);

// The BBS of the last R: line with an '@' in the block of lines holding
// "R:" that begins at the stream's position, upper case. Leaves the stream at
// the first line after the block; none when the block is empty of a BBS or
// runs to the end of the message.
std::optional<std::string> findRouteBbs(File& in);

// Where the reply address came from: when it fell back to the own BBS,
// replyAt is set to ownBbs once the configuration is read.
enum class ReplyBbs { kSettled, kOwnBbs };

// Sets destination, replyType, replyTo and replyAt from the body of the
// request message (input stream just after the title line) and cuts
// requestedName at its '@'. Uses no configured value.
ReplyBbs settleReplyAddress(RunContext& run);

}  // namespace kolvex

#endif  // KOLVEX_DRIVER_HEADER_FIELDS_H_
