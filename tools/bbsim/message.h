// BBS messages as bbsim moves them: the import format that a server writes
// into its spool file, and the message file that the BBS hands to a server.
#ifndef BBSIM_MESSAGE_H_
#define BBSIM_MESSAGE_H_

#include <string>
#include <string_view>
#include <vector>

namespace bbsim {

// One message of a spool file: the envelope line "S%c %s@%s < %s", the
// title line and the body lines, without line ends and without "/EX".
struct ImportMessage {
  char type = 'P';
  std::string recipient;  // the call before '@', blanks around it removed
  std::string bbs;        // the address after '@', blanks around it removed
  std::string sender;     // the sender field after " < "
  std::string title;
  std::vector<std::string> body;
};

// Reads an envelope line ("SP KOLVEX@BBSB < BBSA"). Returns false when the
// line does not have that shape.
[[nodiscard]] bool parseEnvelope(std::string_view line, ImportMessage* message);

// What splitting a spool file gave: its messages in file order, and a note
// for everything that was not a whole message.
struct SpoolContents {
  std::vector<ImportMessage> messages;
  std::vector<std::string> problems;
};

// Splits the text of a spool file into its messages. A message ends at a
// line that is "/EX" alone; a CR before an LF belongs to the line end.
// Blank lines between messages are passed over. A message whose envelope
// line cannot be read, and a message that the file ends inside, are left
// out and noted.
SpoolContents splitSpool(std::string_view text);

// The message in the import format, "/EX" line included.
std::string formatImport(const ImportMessage& message);

// The message file that a BBS writes for a recipient: the header line
// "S%c CALL @ BBS < FROM" (type, recipient, '@', BBS, '<', sender), the
// title line and the body, each line ended by LF.
std::string formatRequest(const ImportMessage& message);

// The routing line that a BBS puts at the top of a message it forwards,
// such as "R:261220/0416Z @:BBSA #12".
std::string routeLine(std::string_view bbs, long long unixTime, int number);

// The call part of an address: the text before its first '.', upper case
// ("BBSB.REGION" gives "BBSB").
std::string bbsCall(std::string_view address);

std::string upperCase(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view text);

// Lines of a text, split at LF; a CR before the LF is dropped. A last line
// without line end counts; a text that ends with LF has no empty last line.
std::vector<std::string> splitLines(std::string_view text);

// Marks of 7PLUS text in a body.
bool isPartHeader(std::string_view line);  // " go_7+."
bool isPartFooter(std::string_view line);  // " stop_7+"
// The indexes of the body lines between a part's header and footer line:
// the 7PLUS data lines of a part message. Empty for other messages.
std::vector<size_t> dataLineIndexes(const ImportMessage& message);
bool isPartMessage(const ImportMessage& message);

}  // namespace bbsim

#endif  // BBSIM_MESSAGE_H_
