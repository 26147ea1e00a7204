/*
 * Builds a throwaway directory that plays the part of a Linux system for the backend: a root with
 * the kernel's text files and a bin folder of small shell scripts. A test first shapes the mounts,
 * swaps and lsblk answers, then passes settings() to the backend, and finally reads which
 * arguments the recorded programs got. State lives in files, which is why the writing methods can
 * be const. The free functions at the end derive variations of a recorded lsblk answer.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "platform/linux_backend.h"

// A Linux machine made of a fake /sys and /proc tree, a stand-in lsblk that prints recorded
// output (a different answer for its n-th run when given), and recording stand-ins for
// the programs the repairs start.
class LinuxMachine {
  public:
    LinuxMachine() {
        QDir().mkpath(root());
        QDir().mkpath(bin());
        write(QStringLiteral("/proc/self/mountinfo"), QByteArray());
        write(QStringLiteral("/proc/swaps"), "Filename\tType\tSize\tUsed\tPriority\n");
        // Each run raises a counter kept in a file. The third run prints lsblk.3.json if a test
        // provided it, and lsblk.json otherwise, so a test can let a device change or vanish
        // between two reads. With neither file the script fails, as cat does.
        write_program(
            QStringLiteral("lsblk"),
            QStringLiteral("n=$(cat '%1/count' 2>/dev/null || echo 0); n=$((n+1)); "
                           "echo $n > '%1/count'\n"
                           "[ -f '%1/lsblk.'$n'.json' ] && exec cat '%1/lsblk.'$n'.json'\n"
                           "exec cat '%1/lsblk.json'\n")
                .arg(dir_.path())
                .toUtf8());
        for (const char* name : {"mount", "blockdev"}) {
            add_recorder(QString::fromLatin1(name));
        }
    }

    QString root() const { return dir_.filePath(QStringLiteral("root")); }
    QString bin() const { return dir_.filePath(QStringLiteral("bin")); }

    platform::LinuxBackendSettings settings(bool as_root = true) const {
        platform::LinuxBackendSettings s;
        s.system_root = root();
        s.program_path = QStringList{bin()};
        s.running_as_root = as_root;
        return s;
    }

    // A file under the fake root.
    void write(const QString& absolute, const QByteArray& text) const {
        // The path must start with a slash, as it is appended to the root directly. Missing parent
        // folders are created, and a failed write aborts the run instead of leaving a test to work
        // on a partial tree.
        const QString path = root() + absolute;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        f.write(text);
    }
    QByteArray read(const QString& absolute) const {
        QFile f(root() + absolute);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Appends one line in the kernel's mountinfo layout. For 8:17, /mnt/fat and /dev/sdb1 it reads
    // "40 1 8:17 / /mnt/fat rw,relatime shared:1 - ext4 /dev/sdb1 rw". The file system is ext4
    // whatever the device holds.
    void mount(const QString& maj_min, const QString& point, const QString& source) const {
        QFile f(root() + QStringLiteral("/proc/self/mountinfo"));
        f.open(QIODevice::Append);
        f.write(QStringLiteral("40 1 %1 / %2 rw,relatime shared:1 - ext4 %3 rw\n")
                    .arg(maj_min, point, source)
                    .toUtf8());
    }
    // Appends below the header line that the constructor wrote; fields are separated by tabs.
    void swap(const QString& file, const QString& type) const {
        QFile f(root() + QStringLiteral("/proc/swaps"));
        f.open(QIODevice::Append);
        f.write(QStringLiteral("%1\t%2\t1048572\t0\t-2\n").arg(file, type).toUtf8());
    }

    // lsblk's answer: for every run, or only for run n (counting from 1).
    void set_lsblk(const QJsonObject& json, int run = 0) const {
        // Run numbers count from the creation of the machine, not from this call, because the
        // counter is not reset here.
        QFile f(run == 0 ? dir_.filePath(QStringLiteral("lsblk.json"))
                         : dir_.filePath(QStringLiteral("lsblk.%1.json").arg(run)));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QJsonDocument(json).toJson());
    }

    void add_recorder(const QString& name) const {
        // The shell repeats the format for each argument, giving one line per argument, and
        // appends, so several runs add up in one file. A run without arguments leaves one empty
        // line.
        write_program(name, QStringLiteral("printf '%s\\n' \"$@\" >> '%1/%2.args'\n")
                                .arg(dir_.path(), name)
                                .toUtf8());
    }
    void write_program(const QString& name, const QByteArray& body) const {
        QFile f(bin() + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("#!/bin/sh\n" + body);
        // Closed before it is made executable, so the whole script is on disk and no write handle
        // stays open, which would make Linux refuse to execute it.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The arguments a recorder received, one a line, over all its runs.
    QStringList args_of(const QString& name) const {
        QFile f(dir_.filePath(name + QStringLiteral(".args")));
        // No file means the program was never started, which a test sees as an empty list.
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The last newline leaves an empty piece after the split; it is not an argument.
        lines.removeLast();
        return lines;
    }

  private:
    QTemporaryDir dir_;
};

// The recorded guest: sda GPT, sdb MBR (sdb1 mounted at /mnt/fat), sdc write-protected,
// sdd superfloppy, vda the root disk.
inline QJsonObject guest_sticks() {
    QFile f(QStringLiteral(ZELM_SOURCE_DIR "/tests/repair/fixtures/guest_usb_sticks.json"));
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Changes one device (by kname) of an lsblk answer.
inline QJsonObject with_device(QJsonObject json, const QString& kname,
                               const std::function<void(QJsonObject&)>& change) {
    // Walks the tree by value and returns the rebuilt level, since Qt's JSON values are copies and
    // a change reaches the result only when it is stored back. A kname that occurs nowhere leaves
    // the answer as it was.
    std::function<QJsonArray(QJsonArray)> walk = [&](QJsonArray nodes) {
        for (int i = 0; i < nodes.size(); ++i) {
            QJsonObject o = nodes.at(i).toObject();
            if (o.value(QStringLiteral("kname")).toString() == kname) {
                // Applied before the children are visited, so children that the change adds are
                // walked too.
                change(o);
            }
            if (o.contains(QStringLiteral("children"))) {
                o.insert(QStringLiteral("children"),
                         walk(o.value(QStringLiteral("children")).toArray()));
            }
            nodes[i] = o;
        }
        return nodes;
    };
    json.insert(QStringLiteral("blockdevices"),
                walk(json.value(QStringLiteral("blockdevices")).toArray()));
    return json;
}

// Replaces the device's whole mount point list with the one point; to add a second one,
// with_device() has to be used directly.
inline QJsonObject mounted(const QJsonObject& json, const QString& kname, const QString& point) {
    return with_device(json, kname, [&](QJsonObject& o) {
        o.insert(QStringLiteral("mountpoints"), QJsonArray{point});
    });
}
