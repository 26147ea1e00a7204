#include "restore_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstring>

namespace restore_test {

std::size_t MemoryDisk::read(std::uint64_t offset, void* buf, std::size_t count) {
    reads.push_back({offset, count});
    if (offset >= fail_from) {
        throw fat32::DiskError("Input/output error");
    }
    const auto size = static_cast<std::uint64_t>(bytes_.size());
    if (offset >= size) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    std::memcpy(buf, bytes_.constData() + offset, n);
    return n;
}

namespace {
void put16(QByteArray& b, int at, std::uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
}  // namespace

QByteArray boot_sector(const Geometry& g, std::uint32_t total_sectors, bool use16) {
    QByteArray b(512, '\0');
    b[0] = char(0xEB);
    b[1] = char(0x58);
    b[2] = char(0x90);
    put16(b, 11, g.bps);
    b[13] = char(g.spc);
    put16(b, 14, g.reserved);
    b[16] = char(g.nfats);
    if (use16 && total_sectors <= 0xFFFF) {
        put16(b, 19, total_sectors);
    } else {
        put32(b, 32, total_sectors);
    }
    put32(b, 36, g.spf);
    put32(b, 44, 2);
    b[510] = char(0x55);
    b[511] = char(0xAA);
    return b;
}

fat32::FatMeta meta_of(std::uint64_t offset, std::int64_t cluster, std::int64_t size,
                       const Geometry& g) {
    fat32::FatMeta meta;
    meta.values = {{"disk", 1},
                   {"offset", static_cast<std::int64_t>(offset)},
                   {"cluster", cluster},
                   {"size", size},
                   {"bps", g.bps},
                   {"spc", g.spc},
                   {"reserved", g.reserved},
                   {"nfats", g.nfats},
                   {"spf", g.spf}};
    return meta;
}

std::uint64_t cluster_offset(std::uint64_t offset, const Geometry& g, std::uint64_t c) {
    const std::uint64_t data =
        offset + (std::uint64_t{g.reserved} + std::uint64_t{g.nfats} * g.spf) * g.bps;
    return data + (c - 2) * g.bps * g.spc;
}

QByteArray pattern(qsizetype size, unsigned seed) {
    QByteArray b(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

QByteArray sha256_of_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool run_tool(const QString& program, const QStringList& args, QString* out, QString* log) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("MTOOLS_SKIP_CHECK", "1");
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString stdout_text = QString::fromUtf8(p.readAllStandardOutput());
    if (out) {
        *out = stdout_text;
    }
    if (!ok && log) {
        *log = program + " " + args.join(' ') + ": " + p.errorString() + "\n" + stdout_text +
               QString::fromUtf8(p.readAllStandardError());
    }
    return ok;
}

bool FatImage::create(const QString& image, int size_kib, int sectors_per_cluster, QString* log,
                      qint64 volume_offset) {
    path = image;
    offset = volume_offset;
    QFile::remove(path);
    QStringList args{"-C", "-F", "32", "-S", "512", "-s", QString::number(sectors_per_cluster)};
    if (offset > 0) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(offset + qint64(size_kib) * 1024)) {
            return false;
        }
        args = QStringList{"-F",       "32",
                           "-S",       "512",
                           "-s",       QString::number(sectors_per_cluster),
                           "--offset", QString::number(offset / 512)};
    }
    return run_tool("mkfs.fat", args << path << QString::number(size_kib), nullptr, log);
}

QString FatImage::mtools_image() const {
    return offset > 0 ? path + "@@" + QString::number(offset) : path;
}

bool FatImage::make_dir(const QString& dest, QString* log) {
    return run_tool("mmd", {"-i", mtools_image(), "::" + dest}, nullptr, log);
}

bool FatImage::put(const QByteArray& bytes, const QString& dest, QString* log) {
    const QString local = path + ".put";
    if (!write_file(local, bytes)) {
        return false;
    }
    const bool ok = run_tool("mcopy", {"-i", mtools_image(), local, "::" + dest}, nullptr, log);
    QFile::remove(local);
    return ok;
}

std::uint32_t FatImage::first_cluster(const QString& dest, QString* log) {
    QString out;
    if (!run_tool("mshowfat", {"-i", mtools_image(), "::" + dest}, &out, log)) {
        return 0;
    }
    // "::/DCIM/IMG1.JPG <10-15>" or "<10-15><20-22>" when fragmented.
    const QRegularExpressionMatch m = QRegularExpression("<(\\d+)").match(out);
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

bool FatImage::remove(const QString& dest, QString* log) {
    return run_tool("mdel", {"-i", mtools_image(), "::" + dest}, nullptr, log);
}

}  // namespace restore_test
