#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QTableWidget;
class QWidget;

namespace platform {
class Backend;
}

namespace ui {

class UserDialogs;

// What a page needs of the window: the helpers every operation reports through, background
// work, the machine and the dialogs. The window implements it; pages see nothing else of it.
class PageHost {
  public:
    virtual ~PageHost() = default;

    virtual void set_status(const QString& msg) = 0;
    virtual void warn(const QString& msg) = 0;
    virtual void log(const QString& msg) = 0;
    virtual void fill(QTableWidget* table, const QList<QStringList>& rows) = 0;
    // Empty when there is no current drive or its Drive is empty.
    virtual QString root_path() const = 0;
    // fn runs on its own thread; done and after_failure on the interface thread.
    virtual void run_worker(std::function<QVariant()> fn, std::function<void(const QVariant&)> done,
                            std::function<void()> after_failure = {}) = 0;
    virtual platform::Backend& backend() const = 0;
    virtual UserDialogs& dialogs() const = 0;
    // "ar" or "en": the language result cells are written in.
    virtual QString language() const = 0;
    // The window, as the parent of the dialogs a page opens.
    virtual QWidget* host() = 0;
};

}  // namespace ui
