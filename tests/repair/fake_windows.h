/*
 * Puts a scripted powershell in front of the real one for the life of an object, so code that
 * starts PowerShell talks to a JSON file instead of a system. The constructor sets the environment
 * that leads the script to its world and its log; a test then sets the world, runs the code, and
 * reads back the changed world and the scripts received. The environment belongs to the whole
 * process, so two objects should not overlap.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in `powershell` first on PATH (fixtures/fake_powershell.py) answering from a
// world of disks, partitions and volumes that a test writes and reads back.
class FakeWindows {
  public:
    FakeWindows() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile::link(QStringLiteral(ZELM_SOURCE_DIR "/tests/repair/fixtures/fake_powershell.py"),
                    bin + QStringLiteral("/powershell"));
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + saved_path_);
        qputenv("ZELM_PS_WORLD", world_path().toUtf8());
        qputenv("ZELM_PS_LOG", dir_.filePath(QStringLiteral("scripts.log")).toUtf8());
        set_world(QJsonObject{{QStringLiteral("disks"), QJsonArray()}});
    }
    // Runs before dir_ is deleted, so PATH stops naming the folder while it still exists.
    ~FakeWindows() { qputenv("PATH", saved_path_); }
    FakeWindows(const FakeWindows&) = delete;
    FakeWindows& operator=(const FakeWindows&) = delete;

    QString world_path() const { return dir_.filePath(QStringLiteral("world.json")); }

    void set_world(const QJsonObject& world) {
        QFile f(world_path());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(QJsonDocument(world).toJson());
        }
        // A new world starts a new log: scripts() returns only what came after the latest
        // set_world().
        QFile::remove(dir_.filePath(QStringLiteral("scripts.log")));
    }
    void set_world_json(const QByteArray& json) {
        set_world(QJsonDocument::fromJson(json).object());
    }
    QJsonObject world() const {
        QFile f(world_path());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }
    // The scripts received, in order.
    QStringList scripts() const {
        QFile f(dir_.filePath(QStringLiteral("scripts.log")));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        // A zero character ends each script, since scripts may span lines. Splitting leaves an
        // empty piece after the last one, which is dropped: two scripts give three pieces.
        QStringList out = QString::fromUtf8(f.readAll()).split(QChar(0));
        out.removeLast();
        return out;
    }

  private:
    QTemporaryDir dir_;
    QByteArray saved_path_;
};
