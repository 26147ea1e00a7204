/*
 * Turns the kernel's text tables of mounts, swap areas and partition starts into typed records.
 * Each reading goes through path(), which puts root_ in front, then read_all, then a parser that
 * splits lines into fields and decodes escapes. Nothing is cached, so two calls can give different
 * answers. mount_holding reads no file and works on the list it is given, which lets a caller ask
 * several questions of one reading.
 */
#include "platform/linux_system_facts.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <utility>

namespace platform {

namespace {

// A file that cannot be opened looks the same as an empty one: the lists come out empty and a
// partition start comes out as none.
QByteArray read_all(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.readAll();
}

// mountinfo and swaps write space, tab, newline and backslash as \ooo.
QString unescape_octal(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. "MY\040STICK" becomes "MY STICK", while \777
        // is 511, too large for a byte, and stays as written. Bytes are collected first and
        // decoded as UTF-8 at the end, since one character can span several bytes.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

QList<QByteArray> fields_of(const QByteArray& line) {
    QList<QByteArray> fields;
    // Splitting comes before unescaping, so a space inside a path is still \040 here and cannot
    // cut the path in two.
    for (const QByteArray& f : line.simplified().split(' ')) {
        if (!f.isEmpty()) {
            fields << f;
        }
    }
    return fields;
}

}  // namespace

QList<MountEntry> parse_mountinfo(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // id parent maj:min root mount-point options [optional...] - type source super-options
        const QList<QByteArray> f = fields_of(line);
        // The number of optional fields varies, so type and source are counted from the dash. In
        // "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, the type 8 and
        // the source 9. Six fixed fields come first, so a dash before index 6 means a malformed
        // line.
        const int dash = static_cast<int>(f.indexOf(QByteArray("-")));
        if (dash < 6 || dash + 2 >= f.size()) {
            continue;
        }
        MountEntry m;
        m.maj_min = QString::fromLatin1(f.at(2));
        m.mount_point = unescape_octal(f.at(4));
        m.fs_type = unescape_octal(f.at(dash + 1));
        m.source = unescape_octal(f.at(dash + 2));
        mounts << m;
    }
    return mounts;
}

QList<SwapEntry> parse_swaps(const QByteArray& text) {
    QList<SwapEntry> swaps;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = fields_of(lines.at(i));
        if (f.size() < 2) {
            continue;
        }
        swaps << SwapEntry{unescape_octal(f.at(0)), QString::fromLatin1(f.at(1))};
    }
    return swaps;
}

LinuxSystemFacts::LinuxSystemFacts(QString root) : root_(std::move(root)) {
    // Paths added later begin with a slash. A root of "/" becomes empty, which means the real
    // machine.
    while (root_.endsWith(QLatin1Char('/'))) {
        root_.chop(1);
    }
}

QString LinuxSystemFacts::path(const QString& absolute) const {
    return root_ + absolute;
}

QList<MountEntry> LinuxSystemFacts::mounts() const {
    return parse_mountinfo(read_all(path(QStringLiteral("/proc/self/mountinfo"))));
}

QList<SwapEntry> LinuxSystemFacts::swaps() const {
    return parse_swaps(read_all(path(QStringLiteral("/proc/swaps"))));
}

std::optional<qint64> LinuxSystemFacts::partition_start_sectors(const QString& kname) const {
    // The name must be a single path level, or the file read would lie elsewhere.
    if (kname.isEmpty() || kname.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QByteArray text =
        read_all(path(QStringLiteral("/sys/class/block/%1/start").arg(kname))).trimmed();
    bool ok = false;
    const qint64 sectors = text.toLongLong(&ok);
    if (!ok || sectors < 0) {
        return std::nullopt;
    }
    return sectors;
}

std::optional<MountEntry> LinuxSystemFacts::mount_holding(const QList<MountEntry>& mounts,
                                                          const QString& file) {
    std::optional<MountEntry> best;
    for (const MountEntry& m : mounts) {
        const QString& point = m.mount_point;
        // The added slash keeps "/home" from holding "/homework/a". "/" needs its own test, since
        // adding a slash would give "//".
        const bool holds = point == QLatin1String("/") || file == point ||
                           file.startsWith(point + QLatin1Char('/'));
        if (holds && (!best || point.size() >= best->mount_point.size())) {
            best = m;  // later mounts over the same folder hide earlier ones
        }
    }
    return best;
}

}  // namespace platform
