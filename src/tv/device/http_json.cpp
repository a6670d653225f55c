/*
 * Takes a complete raw HTTP answer and returns its body. read_http_json splits off the header at
 * the first blank line, checks the status line, looks for a chunked coding among the header lines
 * and, if found, joins the chunks through decode_chunked and parse_chunk_size; otherwise the rest
 * is returned as it stands.
 */
#include "tv/device/http_json.h"

#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/utf8.h"
#include "tv/art/art_json.h"

namespace easelry::tv {

namespace {

Error fail(std::string text) { return Error(std::move(text), ErrorKind::InvalidData); }

// Splits on '\n' and drops one trailing '\r' per line; at least one line is returned even for an
// empty header, so lines.front() below always has an element.
std::vector<std::string> header_lines(std::string_view header) {
    std::string text = utf8_lossy(header);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// An optional '+' and one or more hexadecimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_chunk_size(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // Refuses before shifting once the top four bits are in use, so a 17th significant hex
        // digit fails instead of wrapping.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
        value = (value << 4) | digit;
    }
    return value;
}

Result<std::string> decode_chunked(std::string_view rest) {
    std::string body;
    while (true) {
        if (rest.size() < 2) return fail("REST returned malformed chunked data");
        std::size_t line_end = rest.find("\r\n");
        if (line_end == std::string_view::npos) return fail("REST returned malformed chunked data");
        std::string size_line = utf8_lossy(rest.substr(0, line_end));
        std::string_view size_text(size_line);
        // Extensions are dropped: "1a;name=x" gives 26.
        if (auto semicolon = size_text.find(';'); semicolon != std::string_view::npos)
            size_text = size_text.substr(0, semicolon);
        auto size = parse_chunk_size(size_text);
        if (!size) return fail("REST returned an invalid chunk size");
        // The zero chunk ends the body; trailers after it are ignored.
        if (*size == 0) return body;
        rest.remove_prefix(line_end + 2);
        // Needs the data plus the two bytes after it; this order of comparisons cannot wrap.
        if (*size > rest.size() || rest.size() - *size < 2) return fail("REST chunk ended unexpectedly");
        body.append(rest.substr(0, *size));
        // The two bytes after the data are the chunk's line end; they are not checked.
        rest.remove_prefix(*size + 2);
    }
}

}  // namespace

Result<std::string> read_http_json(std::string_view answer) {
    std::size_t header_end = answer.find("\r\n\r\n");
    if (header_end == std::string_view::npos) return fail("REST returned an invalid HTTP response");

    auto lines = header_lines(answer.substr(0, header_end));
    const std::string& status_line = lines.front();
    // " 200 " may sit anywhere: "HTTP/1.1 200 OK" passes, "HTTP/1.1 200" with no reason text does
    // not.
    if (status_line.find(" 200 ") == std::string::npos)
        return fail(fmt::format("REST returned {}", quoted_text(status_line)));

    bool chunked = false;
    // Only a line equal to this text, ignoring case, counts; extra blanks leave the body
    // undecoded.
    for (const auto& line : lines)
        if (ascii_iequals(line, "transfer-encoding: chunked")) chunked = true;

    std::string_view rest = answer.substr(header_end + 4);
    if (!chunked) return std::string(rest);
    return decode_chunked(rest);
}

}  // namespace easelry::tv
