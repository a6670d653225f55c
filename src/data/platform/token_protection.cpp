/*
 * Recognises both stored prefixes, whichever platform wrote the token.
 */
#include "data/token_protection.h"

namespace easelry::data {

bool TokenProtector::is_protected_form(std::string_view stored) {
    return stored.starts_with(kDpapiPrefix) || stored.starts_with(kKeyFilePrefix);
}

}  // namespace easelry::data
