#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// An operation's failure; the message is the text the user is shown.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The user text of any exception, as a worker reports it.
inline QString error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace platform
