/*
 * Maps a system error code to an Error, marking a missing file as NotFound and both denial codes
 * as PermissionDenied, with the numeric code kept.
 */
#include "common/result.h"

#include "common/system_message.h"

namespace easelry {

Error os_error(const std::error_code& ec) {
    ErrorKind kind = ErrorKind::Os;
    if (ec == std::errc::no_such_file_or_directory) kind = ErrorKind::NotFound;
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        kind = ErrorKind::PermissionDenied;
    return Error(fmt::format("{} (os error {})", system_message(ec), ec.value()), kind, ec.value());
}

}  // namespace easelry
