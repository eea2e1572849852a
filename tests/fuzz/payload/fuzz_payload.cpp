// Fuzzes the offer payload normalization on any JSON a client or a model
// may send: parsing (with its nesting bound), normalize_offer_payload for a
// draft and for an approved payload, the JSON form and its serialization.
#include <cstdint>
#include <string_view>

#include "offer/composition/offer_payload.h"
#include "offer/sources/json_io.h"
#include "offer/sources/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = quor::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  for (bool approved : {false, true}) {
    quor::Json input = *parsed;
    if (input.is_object()) input["review_approved"] = approved;
    quor::OfferPayload payload = quor::normalize_offer_payload(input, "Tarjous");
    quor::Json out = quor::to_json(payload);
    std::string text = quor::dump_json(out);
    if (!quor::is_valid_utf8(text)) std::abort();
    quor::payload_has_content_sections(out);
    // What the export reads back normalizes again without trouble.
    quor::normalize_offer_payload(out, "Tarjous");
  }
  return 0;
}
