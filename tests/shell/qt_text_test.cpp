#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "main/qt_text.h"

namespace easelry::shell {
namespace {

namespace fs = std::filesystem;

TEST(QtText, PathsGoBetweenTheCoreAndTheWindow) {
    const fs::path named = fs::path("Sammlung") / std::string("Gem\xC3\xA4lde.jpg");
    EXPECT_EQ(path_qtext(named), QStringLiteral("Sammlung/Gem\u00e4lde.jpg"));
    EXPECT_EQ(qtext_path(path_qtext(named)), named);
    EXPECT_EQ(bytes_path(path_bytes(named)), named);

    // A name that is no UTF-8 reads as the core's records write it, and an image
    // source made of its bytes still names that very file.
    const fs::path broken(std::string("cut\xE2\x82"));
    EXPECT_EQ(path_qtext(broken), qtext(path_text(broken)));
    EXPECT_EQ(path_qtext(broken), QStringLiteral("cut\ufffd"));
    EXPECT_EQ(bytes_path(path_bytes(broken)), broken);
}

}  // namespace
}  // namespace easelry::shell
