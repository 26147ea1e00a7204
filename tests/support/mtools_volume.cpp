/*
 * Makes a FAT image with a script, then changes and inspects it by running mtools programs. Each
 * operation goes through run(), which turns a failed program into an exception, so callers get
 * output only from a successful run. The queries read that output with regular expressions and
 * depend on its fixed wording. Paths are given from the volume's root with forward slashes.
 */
#include "tests/support/mtools_volume.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>

#include <stdexcept>

namespace {

// "/OLD/A.BIN" gives "/OLD". "/A.BIN" has its slash at 0 and a bare name has none (-1); both give
// the root.
QString parent_of(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString leaf_of(const QString& path) {
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

QString MtoolsVolume::run(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the tools' messages in the wording that the expressions below match.
    env.insert("LC_ALL", "C");
    env.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(env);
    process.start(program, args);
    // Waits at most 120 seconds. A program that could not start also fails here, and the exit
    // status is tested before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + args.join(' ') + " failed: " +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

MtoolsVolume::MtoolsVolume(const QString& image, const Options& options)
    : image_(image), options_(options) {
    // Runs once the members are set; if the script fails, the exception leaves the constructor and
    // no object exists.
    run(QStringLiteral(ZELM_SOURCE_DIR "/tests/fixtures/make_fat32_image.sh"),
        {image, "-S", QString::number(options.sector_bytes), "-s",
         QString::number(options.cluster_sectors), "-m", QString::number(options.volume_mib), "-o",
         QString::number(options.partition_offset), "-F", QString::number(options.fat_bits)});
}

QString MtoolsVolume::mtools_image() const {
    // mtools reads "@@" after an image name as a byte offset, so an offset of 1048576 gives
    // "image@@1048576". Without it the tools would look for the boot sector at the start of the
    // disk.
    return options_.partition_offset == 0
               ? image_
               : image_ + "@@" + QString::number(options_.partition_offset);
}

void MtoolsVolume::make_dir(const QString& path) {
    run("mmd", {"-i", mtools_image(), "::" + path});
}

void MtoolsVolume::copy_in(const QStringList& local_files, const QString& dir) {
    run("mcopy", QStringList{"-i", mtools_image()} + local_files + QStringList{"::" + dir + "/"});
}

void MtoolsVolume::put(const QByteArray& bytes, const QString& path) {
    const QString local = image_ + ".put";
    // Removes the scratch file on every way out, including when the write or mcopy throws.
    const auto remove = qScopeGuard([&local] { QFile::remove(local); });
    {
        // The inner block closes the file, which flushes its buffer, before mcopy reads it;
        // otherwise mcopy could copy too few bytes.
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            throw std::runtime_error(("cannot write " + local).toStdString());
        }
    }
    run("mcopy", {"-i", mtools_image(), local, "::" + path});
}

void MtoolsVolume::delete_files(const QStringList& paths) {
    QStringList args{"-i", mtools_image()};
    for (const QString& path : paths) {
        args << "::" + path;
    }
    run("mdel", args);
}

void MtoolsVolume::delete_tree(const QString& path) {
    run("mdeltree", {"-i", mtools_image(), "::" + path});
}

QString MtoolsVolume::short_name(const QString& path) {
    // mdir lines: 8 name columns, a space, 3 extension columns, then size or <DIR>, date,
    // time and, when it differs, the long name. Case flags may show the name in lower case;
    // the stored bytes are upper case.
    static const QRegularExpression line_form(
        R"(^(.{8}) (.{3}) +(?:<DIR>|\d+) +\d{4}-\d\d-\d\d +\d+:\d\d ?(?: (.*))?$)");
    const QString leaf = leaf_of(path);
    const QString listing = run("mdir", {"-a", "-i", mtools_image(), "::" + parent_of(path)});
    for (const QString& line : listing.split('\n')) {
        const auto m = line_form.match(line);
        // Header, total and blank lines do not have the form of an entry.
        if (!m.hasMatch()) {
            continue;
        }
        // The columns are padded with spaces: "ALONGF~1" and "JPE" give "ALONGF~1.JPE", and a
        // blank extension leaves out the dot.
        const QString base = m.captured(1).trimmed().toUpper();
        const QString ext = m.captured(2).trimmed().toUpper();
        const QString shortened = ext.isEmpty() ? base : base + "." + ext;
        // A long name must match in exact case, a short one in any case. An entry listed without a
        // long name can only match by its short one.
        if (m.captured(3) == leaf || shortened == leaf.toUpper()) {
            return shortened;
        }
    }
    throw std::runtime_error(("mdir does not list " + path).toStdString());
}

std::uint32_t MtoolsVolume::first_cluster(const QString& path) {
    // Takes the number after the first "<", the start of the chain: "<5-8>" gives 5.
    static const QRegularExpression first(R"(<(\d+))");
    const QString out = run("mshowfat", {"-i", mtools_image(), "::" + path});
    const auto m = first.match(out);
    // Data clusters are numbered from 2 in FAT, so 0 cannot be mistaken for a real one.
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

QString MtoolsVolume::geometry_fields() {
    const QString info = run("minfo", {"-i", mtools_image(), "::"});
    // The multiline option lets "^" match at each line of the output, not only at its start. A
    // missing field throws, so no result is ever half filled.
    auto field = [&info](const char* pattern) {
        const auto m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(info);
        if (!m.hasMatch()) {
            throw std::runtime_error(std::string("minfo lacks ") + pattern);
        }
        return m.captured(1);
    };
    const QString common = "bps=" + field(R"(^sector size: (\d+) bytes)") +
                           "|spc=" + field(R"(^cluster size: (\d+) sectors)") +
                           "|reserved=" + field(R"(^reserved \(boot\) sectors: (\d+))") +
                           "|nfats=" + field(R"(^fats: (\d+))");
    // FAT32 keeps its FAT length in a separate, wider field and has no fixed-size root directory,
    // so it is read from another line and gets no root count.
    if (options_.fat_bits == 32) {
        return common + "|spf=" + field(R"(^Big fatlen=(\d+))");
    }
    return common + "|spf=" + field(R"(^sectors per fat: (\d+))") +
           "|root=" + field(R"(^max available root directory slots: (\d+))") + "|fs=fat" +
           QString::number(options_.fat_bits);
}
