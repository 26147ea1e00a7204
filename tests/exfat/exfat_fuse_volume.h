#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A real exFAT volume: an image file this fixture creates, made by mkfs.exfat and written
// through exfat-fuse over a loop device attached to it. Every tool failure throws
// std::runtime_error with the tool's output.
class ExfatFuseVolume {
  public:
    // Why this machine cannot host one (a tool missing, no root, no /dev/fuse); empty when
    // it can.
    static QString missing();

    ExfatFuseVolume(const QString& image, int volume_mib, int cluster_bytes);
    ~ExfatFuseVolume();
    ExfatFuseVolume(const ExfatFuseVolume&) = delete;
    ExfatFuseVolume& operator=(const ExfatFuseVolume&) = delete;

    const QString& image() const { return image_; }
    const QString& device() const { return device_; }

    void mount();
    // Unmounts, so every write is on the image.
    void unmount();
    // A path inside the mounted volume.
    QString path(const QString& relative) const;

    void write(const QString& relative, const QByteArray& bytes);
    void append(const QString& relative, const QByteArray& bytes);
    void make_dir(const QString& relative);
    void remove(const QString& relative);
    void remove_tree(const QString& relative);

    // Runs a program under the C locale; its standard output. Throws on failure.
    static QByteArray run(const QString& program, const QStringList& args);

  private:
    QString image_;
    QString device_;
    QTemporaryDir mount_point_;
    bool mounted_ = false;
};

// A loop device over a test-made file that no test targets, to show it stays unchanged.
class Bystander {
  public:
    explicit Bystander(const QString& image);
    ~Bystander();
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;
    QByteArray hash() const;

  private:
    QString device_;
};
