#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

// The probe tests' disk images: filled with a seeded pattern, compared by their hash.
namespace probe_images {

inline QByteArray sha256(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

// size bytes of xorshift output from seed, so two images never look alike.
inline bool random_file(const QString& path, qint64 size, quint64 seed) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray bytes(static_cast<int>(size), '\0');
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        c = static_cast<char>(seed);
    }
    return f.write(bytes) == size;
}

}  // namespace probe_images
