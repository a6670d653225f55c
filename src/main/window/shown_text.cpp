#include "main/window/shown_text.h"

namespace easelry::shell {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// The marks, embeddings, overrides and isolates that tell a reader which way to run:
// shown, never obeyed, so a name reads in the order its characters are stored in.
bool is_direction_control(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Right-to-left letters and Arabic digits, which keep their own order inside an isolate.
bool runs_right_to_left(char32_t c) {
    switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN: return true;
        default: return false;
    }
}

bool needs_escape(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || is_direction_control(c);
}

void append_escape(QString& out, char32_t code) {
    switch (code) {
        case '\n': out += QLatin1String("\\n"); return;
        case '\r': out += QLatin1String("\\r"); return;
        case '\t': out += QLatin1String("\\t"); return;
        default: break;
    }
    const bool byte = code < 0x100;
    out += byte ? QLatin1String("\\x") : QLatin1String("\\u");
    out += QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(byte ? 2 : 4, QLatin1Char('0'));
}

// Calls `visit` with each code point of `text` and the number of UTF-16 units it takes.
template <class Visit>
void for_each_code_point(QStringView text, Visit&& visit) {
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text[i + 1]), 2, i);
            i += 2;
        } else {
            visit(static_cast<char32_t>(c.unicode()), 1, i);
            ++i;
        }
    }
}

}  // namespace

QString shown_line(QStringView text) {
    bool isolate = false;
    bool plain = true;
    for_each_code_point(text, [&](char32_t c, int, qsizetype) {
        const bool escaped = needs_escape(c);
        isolate = isolate || (!escaped && runs_right_to_left(c));
        plain = plain && !escaped;
    });
    if (plain && !isolate) return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    if (isolate) out += QChar(kFirstStrongIsolate);
    for_each_code_point(text, [&](char32_t c, int units, qsizetype at) {
        if (needs_escape(c)) append_escape(out, c);
        else out += text.mid(at, units);
    });
    if (isolate) out += QChar(kPopDirectionalIsolate);
    return out;
}

}  // namespace easelry::shell
