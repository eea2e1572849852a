// The model probe of the health answer: one tiny chat request.
#pragma once

#include <string>

namespace quor {

struct ModelProbe {
  bool ok = false;
  std::string detail;  // "ok", or the client's error text ("error" when empty)
};

// Sends "ok" to DEFAULT_DRAFT_FALLBACK_MODEL and expects one token back.
ModelProbe probe_chat_model(const std::string& api_key);

}  // namespace quor
