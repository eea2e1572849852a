/*
 * Sends one fixed chat request to the configured fallback model. The probe is ok only when the
 * result reports ok and holds no error; otherwise detail is the error text, or empty when there is
 * none.
 */
#include "offer/frame/model_probe.h"

#include "offer/generation/chat_client.h"
#include "offer/sources/settings.h"

namespace quor {

ModelProbe probe_chat_model(const std::string& api_key) {
  ChatResult r = call_openai_chat(api_key, settings().default_draft_fallback_model, "Answer with one token: ok",
                                  "ok", 0.0, 6, false, "health_check");
  ModelProbe out;
  out.ok = r.ok() && !r.error;
  out.detail = out.ok ? "ok" : r.error.value_or("");
  return out;
}

}  // namespace quor
