// Whether an address taken from a message's text may stand in the envelope
// line "S%c %s@%s < %s" of an answer, where the BBS reads who gets the
// message and who sent it.
#ifndef KOLVEX_SERVER_ENVELOPE_ADDRESS_H_
#define KOLVEX_SERVER_ENVELOPE_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

// What in `address` (a call or a BBS, as it would be written) would let the
// envelope line be read another way, as a short text ("holds a blank"), or
// none when it is usable: blanks at its end aside, only printable ASCII
// (0x21 to 0x7E) other than '<', '>' and '@'. An empty address is usable.
std::optional<std::string> envelopeAddressFault(std::string_view address);

inline bool isUsableEnvelopeAddress(std::string_view address) {
  return !envelopeAddressFault(address).has_value();
}

}  // namespace kolvex

#endif  // KOLVEX_SERVER_ENVELOPE_ADDRESS_H_
