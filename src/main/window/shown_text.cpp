#include "main/window/shown_text.h"

namespace easelry::shell {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool starts_isolate(char16_t c) { return c >= 0x2066 && c <= 0x2068; }

// Characters that can change the order of what stands beside them.
bool moves_neighbours(QChar c) {
    switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: return false;
    }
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

bool needs_escape(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

}  // namespace

QString shown_line(QStringView text) {
    bool isolate = false;
    bool plain = true;
    for (QChar c : text) {
        isolate = isolate || moves_neighbours(c);
        plain = plain && !needs_escape(c);
    }
    if (plain && !isolate) return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    if (isolate) out += QChar(kFirstStrongIsolate);
    int open = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (needs_escape(c)) {
            append_escape(out, u);
        } else if (u == kPopDirectionalIsolate && open == 0) {
            append_escape(out, u);
        } else {
            if (starts_isolate(u)) ++open;
            else if (u == kPopDirectionalIsolate) --open;
            out += c;
        }
    }
    if (isolate) out += QString(open + 1, QChar(kPopDirectionalIsolate));
    return out;
}

}  // namespace easelry::shell
