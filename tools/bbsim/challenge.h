// The answer that a listed user gives to a server's challenge.
#ifndef BBSIM_CHALLENGE_H_
#define BBSIM_CHALLENGE_H_

#include <string>
#include <string_view>

namespace bbsim {

// The challenge drawn from the name a user asks for and his key letters:
// from the name's file part (after its last '\' or '/'), in upper case,
// each capital letter c gives keyLetters[(c - 'A') mod k], five at most.
// Empty when the name has no letter or the key letters are empty.
std::string challengeAnswer(std::string_view requestedName,
                            std::string_view keyLetters);

}  // namespace bbsim

#endif  // BBSIM_CHALLENGE_H_
