/*
 * read_http_json takes the raw text of an HTTP response and returns its body, or an error string,
 * which these tables check case by case. Only a status line accepted as success yields a body:
 * 404, and a bare "HTTP/1.1 200" without reason text, are both refused. Content-Length is ignored;
 * a body is de-chunked only for a "Transfer-Encoding: chunked" header written with a space after
 * the colon, in any letter case. Error texts cap the echoed status line, hide token values, and
 * replace invalid UTF-8.
 */
#include <gtest/gtest.h>

#include "tv/device/http_json.h"

namespace easelry::tv {
namespace {

struct Case {
    const char* label;
    std::string answer;
    // Empty in a failing case, where it is not compared.
    std::string body;   // expected body when error is empty
    std::string error;  // expected error text
};

const std::string kOkHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

TEST(ReadHttpJson, Table) {
    // Chunk sizes are hexadecimal in either case, may start with "+", and may carry a ";"
    // extension. They fail on a trailing blank, an empty value, or more than 16 digits. The echoed
    // status line is cut to 256 characters: "HTTP/1.1 500 " is 13, leaving 243 A's, then "...". A
    // "token=" value is replaced by "(hidden)". A size of all f's parses but the data runs out.
    const Case cases[] = {
        {"plain", kOkHeader + "Content-Length: 2\r\n\r\n{}", "{}", ""},
        {"content-length is not consulted", kOkHeader + "Content-Length: 1\r\n\r\n{\"a\":1}", "{\"a\":1}", ""},
        {"empty body", kOkHeader + "\r\n", "", ""},
        {"chunked", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n", "{\"a\":1}",
         ""},
        {"chunked header in any case", kOkHeader + "TRANSFER-ENCODING: CHUNKED\r\n\r\n2\r\n{}\r\n0\r\n", "{}", ""},
        {"chunk extension and upper-case hex",
         kOkHeader + "Transfer-Encoding: chunked\r\n\r\n1A;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
         "abcdefghijklmnopqrstuvwxyz", ""},
        {"plus sign before size", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n+2\r\n{}\r\n0\r\n", "{}", ""},
        {"bytes after a chunk are not checked", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n", "{}",
         ""},
        {"no blank after colon is not chunked", kOkHeader + "Transfer-Encoding:chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "2\r\n{}\r\n0\r\n\r\n", ""},
        {"bare LF header lines", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n", "{}", ""},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "",
         "REST returned HTTP/1.1 404 Not Found"},
        {"200 at end of status line", "HTTP/1.1 200\r\n\r\n{}", "", "REST returned HTTP/1.1 200"},
        // Whatever answers may send a status line of any length, a token in it.
        {"long status line with a token", "HTTP/1.1 500 " + std::string(300, 'A') + " token=SECRET123\r\n\r\n", "",
         "REST returned HTTP/1.1 500 " + std::string(256 - 13, 'A') + "..."},
        {"token in a short status line", "HTTP/1.1 403 token=SECRET123\r\n\r\n", "",
         "REST returned HTTP/1.1 403 token=(hidden)"},
        {"no header end", "HTTP/1.1 200 OK\r\n{}", "", "REST returned an invalid HTTP response"},
        {"short answer", "\r\n", "", "REST returned an invalid HTTP response"},
        {"empty answer", "", "", "REST returned an invalid HTTP response"},
        {"missing final chunk", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", "",
         "REST returned malformed chunked data"},
        {"size line without CRLF", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n2", "",
         "REST returned malformed chunked data"},
        {"size followed by a blank", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n1a \r\nx\r\n0\r\n", "",
         "REST returned an invalid chunk size"},
        {"size not hexadecimal", kOkHeader + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "",
         "REST returned an invalid chunk size"},
        {"empty size", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n;x\r\n", "",
         "REST returned an invalid chunk size"},
        {"size over 64 bits", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", "",
         "REST returned an invalid chunk size"},
        {"largest size is cut short", kOkHeader + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab\r\n", "",
         "REST chunk ended unexpectedly"},
        {"chunk shorter than its size", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n5\r\nab\r\n", "",
         "REST chunk ended unexpectedly"},
        {"chunk without its line end", kOkHeader + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}", "",
         "REST chunk ended unexpectedly"},
    };
    for (const auto& c : cases) {
        auto result = read_http_json(c.answer);
        if (c.error.empty()) {
            ASSERT_TRUE(result) << c.label << ": " << result.error().text;
            EXPECT_EQ(*result, c.body) << c.label;
        } else {
            ASSERT_FALSE(result) << c.label;
            EXPECT_EQ(result.error().text, c.error) << c.label;
        }
    }
}

TEST(ReadHttpJson, InvalidUtf8InStatusLineIsReplaced) {
    // The invalid byte 0xFF becomes U+FFFD, the Unicode replacement character, encoded in UTF-8 as
    // EF BF BD.
    auto result = read_http_json("HTTP/1.1 500 Bad \xff\r\n\r\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "REST returned HTTP/1.1 500 Bad \xEF\xBF\xBD");
}

}  // namespace
}  // namespace easelry::tv
