#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

// JSON from the television: parsed within the nesting limit of the record files, and
// quoted in error texts only as a short prefix with every pairing token hidden.
namespace easelry::tv {

// Error texts quote at most this many bytes of what the television sent.
inline constexpr std::size_t kMaxQuotedBytes = 256;

// Parses one JSON text. Nesting as deep as the record files refuse fails with
// "recursion limit exceeded", before anything deeper is built; other errors carry the
// parser's message without the text it last read (which may be a token).
Result<nlohmann::json> parse_tv_json(std::string_view text);

// Compact JSON with object keys in ascending byte order.
std::string compact_json(const nlohmann::json& value);

// The text with the value of every "token" hidden: JSON members ("token": "..."), the
// same inside JSON text carried as a string (\"token\":\"...\"), and URL queries
// (?token=... or &token=...). A value cut off by the end of the text is hidden up to it.
std::string hide_tokens(std::string_view text);

// Outside text as an error text may quote it: tokens hidden, at most kMaxQuotedBytes
// (cut at a character boundary, "..." marking the cut).
std::string quoted_text(std::string_view text);
std::string quoted_json(const nlohmann::json& value);

}  // namespace easelry::tv
