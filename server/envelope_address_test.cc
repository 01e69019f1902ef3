/*
 * Runs a table of addresses through envelopeAddressFault and checks that isUsableEnvelopeAddress
 * agrees with it.
 */
#include "server/envelope_address.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

// The first fault decides the text: "X < FORGED" stops at the blank at index 1, before '<' is
// reached. "HUB\t" fails although the tab comes last, because only spaces are trimmed.
TEST(EnvelopeAddress, UsableUnlessItCouldSplitTheEnvelopeLine) {
  const struct {
    // A std::string keeps the NUL of the four-byte "HUB\0" case.
    std::string address;
    std::optional<std::string> fault;
  } cases[] = {
      {"DL1ABC", std::nullopt},
      {"DB0ABC.#BAY.DEU.EU", std::nullopt},
      {"USER2 ", std::nullopt},
      {"OTHERBBS   ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"!#$%&'()*+,-./:;=?[\\]^_`{|}~", std::nullopt},
      {"X < FORGED", "holds a blank"},
      {" OTHERBBS", "holds a blank"},
      {"OTH ER", "holds a blank"},
      {"X<Y", "holds '<'"},
      {"X>Y", "holds '>'"},
      {"USER2@X", "holds '@'"},
      {"HUB\tX", "holds a control character"},
      {"HUB\t", "holds a control character"},
      {"HUB\x1b", "holds a control character"},
      {"HUB\x7f", "holds a control character"},
      {std::string("HUB\0", 4), "holds a control character"},
      {"HUB\r", "holds a control character"},
      {"HUB\xe9", "holds a byte above 126"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(envelopeAddressFault(c.address), c.fault) << c.address;
    EXPECT_EQ(isUsableEnvelopeAddress(c.address), !c.fault) << c.address;
  }
}

}  // namespace
}  // namespace kolvex
