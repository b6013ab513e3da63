/*
 * Implements the address rules and the one-request fetcher. updateAddressAllowed and sameOrigin
 * decide which URLs may be requested or redirected to. updateRequest builds a GET that skips the
 * cache and waits for approval before any redirect, and followRedirectsWithinOrigin gives or
 * withholds that approval. UpdateFetcher::start sends the GET and wires the reply's signals;
 * onReadyRead collects the body in result_, and every ending (timer, cancel, size limit, refused
 * redirect, reply end) goes through finish. finish records a status only while it is Pending, so
 * the first ending wins.
 */
#include "update/UpdateFetch.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

bool updateAddressAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    // A name is not resolved here: "localhost" is the only name taken as loopback.
    const QHostAddress address(url.host());
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || (!address.isNull() && address.isLoopback());
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

QNetworkRequest updateRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // AlwaysNetwork keeps a cached copy from answering. UserVerifiedRedirectPolicy makes Qt wait
    // for redirectAllowed, which only followRedirectsWithinOrigin emits.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void followRedirectsWithinOrigin(QNetworkReply* reply, const QUrl& from, QObject* context,
                                 std::function<void(const QUrl& to)> refused)
{
    // The lambda is bound to `context`, so the rule ends with it. An unapproved redirect is never
    // followed; in UpdateFetcher, `refused` calls finish, which aborts the reply.
    QObject::connect(reply, &QNetworkReply::redirected, context,
                     [reply, from, refused = std::move(refused)](const QUrl& to) {
                         if (sameOrigin(from, to) && updateAddressAllowed(to))
                             emit reply->redirectAllowed();
                         else
                             refused(to);
                     });
}

UpdateFetcher::UpdateFetcher(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this))
{
    // The single-shot timer bounds the whole request, redirects included. It starts once in start
    // and only finish stops it.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        finish(FetchResult::TimedOut, QStringLiteral("no answer in time"));
    });
}

UpdateFetcher::~UpdateFetcher()
{
    if (reply_) {
        // Disconnecting first keeps the signals that abort may emit from reaching this object
        // while it is destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateFetcher::start(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    // Clearing the earlier result makes isFinished false again, so finish accepts a new ending.
    result_ = {};
    maxBytes_ = maxBytes;
    if (!updateAddressAllowed(url)) {
        // Still asynchronous, as for every other failure.
        QTimer::singleShot(0, this, [this, url] {
            finish(FetchResult::Failed,
                   QStringLiteral("not an https address (http only to this computer): %1").arg(url.toString()));
        });
        return;
    }
    reply_ = network_->get(updateRequest(url));
    // finish() disconnects the reply, so nothing of it is followed after the end.
    followRedirectsWithinOrigin(reply_, url, this, [this](const QUrl& to) {
        finish(FetchResult::Failed, QStringLiteral("redirected to another server: %1").arg(to.toString()));
    });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // Refuses early from an announced Content-Length. Without that header, the limit is
        // enforced only by onReadyRead as bytes arrive.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes_)
            finish(FetchResult::TooLarge, QStringLiteral("announced %1 bytes").arg(length.toLongLong()));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateFetcher::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &UpdateFetcher::onReplyFinished);
    timer_.start(timeoutMs);
}

void UpdateFetcher::cancel()
{
    // finish returns at once after any ending, so cancelling twice, or after success, changes
    // nothing.
    finish(FetchResult::Cancelled, QStringLiteral("cancelled"));
}

void UpdateFetcher::onReadyRead()
{
    if (isFinished() || !reply_)
        return;
    result_.body += reply_->readAll();
    // The total is checked after appending. For example, with maxBytes 1048576, the read that
    // brings the body to 1048577 bytes ends the fetch as TooLarge.
    if (result_.body.size() > maxBytes_)
        finish(FetchResult::TooLarge, QStringLiteral("more than %1 bytes").arg(maxBytes_));
}

void UpdateFetcher::onReplyFinished()
{
    if (isFinished() || !reply_)
        return;
    // Drains what the reply still holds; that read can itself end the fetch as TooLarge.
    onReadyRead();
    if (isFinished())
        return;
    // Network errors are reported first. A missing status reads as 0, and 0 or any code other than
    // 200 ends as Failed.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply_->error() != QNetworkReply::NoError)
        finish(FetchResult::Failed, reply_->errorString());
    else if (status != 200)
        finish(FetchResult::Failed, QStringLiteral("HTTP status %1").arg(status));
    else
        finish(FetchResult::Ok, QString());
}

void UpdateFetcher::finish(FetchResult::Status status, const QString& error)
{
    if (isFinished())
        return;
    timer_.stop();
    result_.status = status;
    result_.error = error;
    // Every non-Ok ending drops the partial body, so a caller never sees a cut-off document.
    if (status != FetchResult::Ok)
        result_.body.clear();
    if (reply_) {
        QNetworkReply* reply = reply_;
        // reply_ is nulled before disconnect and abort, so the slots' !reply_ guards hold.
        // deleteLater is used because finish may run inside one of the reply's own signals.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    emit finished();
}
