#pragma once

#include <QString>
#include <QStringView>

// Outside text (names, answers, error texts) as the window shows it on one line or in
// one log line: it can neither break the line nor reorder the text around it.
namespace easelry::shell {

// Line breaks, tabs and other control characters become visible escapes ("\n", "\r",
// "\t", "\x1B", "\u2028"). Text that holds right-to-left letters or direction controls
// is isolated (U+2068 ... U+2069) with every isolate it opens closed, and a closing
// isolate it has not opened shown as "\u2069"; other text stays as it is.
QString shown_line(QStringView text);

}  // namespace easelry::shell
