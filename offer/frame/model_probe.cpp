#include "offer/frame/model_probe.h"

namespace quor {

ModelProbe probe_chat_model(const std::string&) {
  // No chat client is linked in yet, so the probe cannot succeed.
  return {false, "chat_client_unavailable"};
}

}  // namespace quor
