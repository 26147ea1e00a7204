#include "engine/free_names.h"

#include "engine/file_type.h"

namespace engine {
namespace {

// Where the extension starts: at the last dot, unless only dots stand in front of it.
qsizetype extension_start(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != '.') {
            return dot;
        }
    }
    return name.size();
}

bool utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first count bytes of text, less a UTF-8 sequence that would be cut.
QByteArray cut_bytes(const QByteArray& text, qsizetype count) {
    if (count >= text.size()) {
        return text;
    }
    qsizetype end = qMax<qsizetype>(0, count);
    while (end > 0 && utf8_continuation(text[end])) {
        --end;
    }
    return text.left(end);
}

qsizetype system_length(const QString& text) {
#ifdef Q_OS_WIN
    return text.size();
#else
    return text.toUtf8().size();
#endif
}

// The longest start of text that, followed by tail, fits the limit; surrogate pairs and
// UTF-8 sequences stay whole.
QString cut_text(const QString& text, const QString& tail) {
    const qsizetype room = kMaxNameLength - system_length(tail);
    QString kept = text;
    while (!kept.isEmpty() && system_length(kept) > room) {
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
    }
    return kept;
}

}  // namespace

QByteArray numbered_native_name(const QByteArray& name, int n) {
    const QByteArray suffix = n == 0 ? QByteArray() : '_' + QByteArray::number(n);
    const qsizetype dot = extension_start(name);
    const QByteArray stem = name.left(dot);
    const QByteArray extension = name.mid(dot);
    if (stem.size() + suffix.size() + extension.size() <= kMaxNameLength) {
        return stem + suffix + extension;
    }
    const qsizetype stem_room = kMaxNameLength - suffix.size() - extension.size();
    if (stem_room >= 1) {
        return cut_bytes(stem, stem_room) + suffix + extension;
    }
    // An extension too long to keep: the name as a whole gives way to the number.
    return cut_bytes(name, kMaxNameLength - suffix.size()) + suffix;
}

QString numbered_name(const QString& name, int n) {
    const QString suffix = n == 0 ? QString() : QLatin1Char('_') + QString::number(n);
    const StemExtension parts = split_stem_extension(name);
    const QString wanted = parts.stem + suffix + parts.extension;
    if (system_length(wanted) <= kMaxNameLength) {
        return wanted;
    }
    const QString stem = cut_text(parts.stem, suffix + parts.extension);
    if (!stem.isEmpty()) {
        return stem + suffix + parts.extension;
    }
    return cut_text(name, suffix) + suffix;
}

}  // namespace engine
