#pragma once

#include <QString>
#include <QStringView>

// Outside text (names, answers, error texts) as the window shows it on one line or in
// one log line: it can neither break the line nor reorder the text around it.
namespace easelry::shell {

// Line breaks, tabs, other control characters and the direction controls (marks,
// embeddings, overrides, isolates) become visible escapes ("\n", "\r", "\t", "\x1B",
// "\u2028", "\u202E"), so a name reads in the order it is stored. Text that holds
// right-to-left letters is isolated (U+2068 ... U+2069); other text stays as it is.
QString shown_line(QStringView text);

}  // namespace easelry::shell
