/*
 * Performs one blocking GET by running Qt's asynchronous network classes inside a local event
 * loop. The wait ends when the reply finishes, when the deadline timer fires, or when the body
 * outgrows the limit. The last two set a flag and abort the reply, and aborting leaves an error on
 * it, so the flags are tested before the reply's own error.
 */
#include "platform/http_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace platform {

PsResult http_get_small(const QString& address, int timeout_seconds, int limit_bytes,
                        int max_redirects) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return PsResult{1, QString(), QStringLiteral("Not an http or https address: ") + address};
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(max_redirects);
    request.setTransferTimeout(timeout_seconds * 1000);
    request.setRawHeader("Accept", "application/json");

    // Declared after the manager, so it is deleted first, before the manager would delete it as
    // its child. The loop is destroyed earlier still, which disconnects the handlers that capture
    // these locals.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray body;
    bool too_long = false;
    bool timed_out = false;
    QEventLoop loop;
    // The transfer time-out only counts silence; a server that trickles bytes is stopped by
    // the whole request's deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&]() {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&]() {
        // Asks for one byte beyond the limit to tell a full body from an oversized one: with a
        // limit of 10, ten bytes pass and an eleventh stops the transfer.
        body += reply->read(static_cast<qint64>(limit_bytes) + 1 - body.size());
        if (body.size() > limit_bytes) {
            too_long = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeout_seconds * 1000);
    if (!reply->isFinished()) {
        loop.exec();
    }
    deadline.stop();

    if (too_long) {
        return PsResult{0, QString::fromUtf8(body), QString()};
    }
    if (timed_out) {
        return PsResult{
            1, QString(),
            QStringLiteral("The request timed out after %1 seconds.").arg(timeout_seconds)};
    }
    if (reply->error() != QNetworkReply::NoError) {
        return PsResult{1, QString(), reply->errorString()};
    }
    body += reply->read(static_cast<qint64>(limit_bytes) + 1 - body.size());
    return PsResult{0, QString::fromUtf8(body), QString()};
}

}  // namespace platform
