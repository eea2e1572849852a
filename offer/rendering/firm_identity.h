// The firm's identity as printed on the offer: the covers, the intro page's
// contact sentence and the template's contact line. Fixed values of the
// system, not read from the environment.
#pragma once

#include <array>
#include <string_view>

namespace quor {

inline constexpr std::string_view FIRM_NAME = "Zentrel Group Oy";
inline constexpr std::array<std::string_view, 2> FIRM_POSTAL_ADDRESS_LINES = {"Ratakatu 9 B", "00120 Helsinki"};
inline constexpr std::string_view FIRM_CONTACT_EMAIL = "tarjoukset@zentrelgroup.fi";
inline constexpr std::string_view FIRM_WEB_ADDRESS = "www.zentrelgroup.fi";
inline constexpr std::string_view FIRM_BUSINESS_ID = "3141592-6";
// A template intro paragraph that names the firm's sister brand (matched
// lower-cased) does not belong in an offer of the firm.
inline constexpr std::string_view FIRM_INTRO_EXCLUSION_MARKER = "zentrel analytics";

}  // namespace quor
