#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/fixture_backend.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/classic_full.h"

class QPushButton;
class QWidget;

namespace testing_support {

// Waits (events running) until the window's start-up refresh has run.
void wait_for_first_refresh(ui::ClassicFull& window);

// The main window over a fixture machine and scripted dialogs, shown offscreen. open()
// returns once the start-up refresh has filled the drive box, so that refresh (and the
// status text it writes) cannot land in the middle of what a test does next.
template <typename BackendT = FixtureBackend>
struct WindowHarness {
    std::shared_ptr<BackendT> backend = std::make_shared<BackendT>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<ui::ClassicFull> window;

    ui::ClassicFull& open() {
        window = std::make_unique<ui::ClassicFull>(backend, dialogs);
        window->show();
        wait_for_first_refresh(*window);
        return *window;
    }
};

// The widget below root named name, found as a person finds it on the page; a missing one
// ends the test run with its name.
template <typename W>
W* named(const QObject& root, const char* name) {
    W* widget = root.findChild<W*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no widget named %s", name);
    }
    return widget;
}

// The Log page's whole text.
QString log_text(const ui::ClassicFull& window);

// The log's messages without their "[hh:mm:ss] " prefix and the isolates around them, and
// without the start-up self-check's line.
QStringList log_messages(const ui::ClassicFull& window);

// The push button below root whose text, or Arabic base text, is text; null when none.
QPushButton* find_button(const QWidget* root, const QString& text);

}  // namespace testing_support
